# The MPI build: the same program, whose runs split their work units over
# the ranks of a job. Off unless asked for (the "mpi" preset), so that the
# ordinary build is the program alone and needs no MPI. Relies on CMake's FindMPI (OpenMPI or any
# other MPI of the system).
option(QUORBEL_MPI "Build the program for MPI jobs (needs an MPI library)" OFF)

if(QUORBEL_MPI)
  find_package(MPI REQUIRED COMPONENTS CXX)
  add_library(quorbel_mpi STATIC src/mpi/mpi_ranks.cpp)
  quorbel_layer_root(quorbel_mpi mpi)
  target_link_libraries(quorbel_mpi PUBLIC quorbel_run PRIVATE MPI::MPI_CXX)
  # The program's main becomes the one that starts and ends MPI.
  set_property(TARGET quorbel PROPERTY SOURCES ${PROJECT_SOURCE_DIR}/src/mpi/main.cpp)
  target_link_libraries(quorbel PRIVATE quorbel_mpi MPI::MPI_CXX)
  if(BUILD_TESTING)
    add_subdirectory(tests/mpi)
  endif()
endif()
