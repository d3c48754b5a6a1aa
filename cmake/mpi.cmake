# The MPI build: the same program, whose runs split their work units over
# the ranks of a job. On when an MPI library is found; the presets other than
# "mpi" turn it off, so that the ordinary build needs no MPI. Relies on CMake's FindMPI (OpenMPI or any
# other MPI of the system).
find_package(MPI QUIET COMPONENTS CXX)
option(QUORBEL_MPI "Build the program for MPI jobs (on when an MPI library is found)"
  ${MPI_CXX_FOUND})

if(QUORBEL_MPI)
  find_package(MPI REQUIRED COMPONENTS CXX)
  add_library(quorbel_mpi STATIC src/mpi/mpi_ranks.cpp)
  target_link_libraries(quorbel_mpi PUBLIC quorbel_core MPI::MPI_CXX)
  # The program's main becomes the one that starts and ends MPI.
  set_property(TARGET quorbel PROPERTY SOURCES ${PROJECT_SOURCE_DIR}/src/mpi/main.cpp)
  target_link_libraries(quorbel PRIVATE quorbel_mpi)
  if(BUILD_TESTING)
    add_subdirectory(tests/mpi)
  endif()
endif()
