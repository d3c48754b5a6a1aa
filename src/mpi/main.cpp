// quorbel for MPI jobs: every rank runs the same command line; rank 0 alone
// writes (the others write to /dev/null), and the runs of the ranks share
// their work units through the job's collective exchanges.
#include <mpi.h>

#include <cstdio>

#include "cli/frontend.hpp"
#include "cli/stop_signals.hpp"
#include "mpi/mpi_ranks.hpp"

int main(int argc, char** argv) {
    // Only the main thread exchanges; the worker threads never call MPI.
    int provided = 0;
    MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
    // After MPI_Init, which may install handlers of its own.
    const std::atomic<int>* stop = quorbel::cli::install_stop_handlers();

    int status = 0;
    {
        // The job's window is freed before MPI_Finalize.
        quorbel::mpi::world_ranks ranks;
        std::FILE* out = stdout;
        std::FILE* err = stderr;
        if (ranks.rank() != 0) {
            out = std::fopen("/dev/null", "w");
            err = std::fopen("/dev/null", "w");
            if (out == nullptr || err == nullptr) MPI_Abort(MPI_COMM_WORLD, 1);
        }
        status = quorbel::quorbel_main(argc, argv, out, err, {}, stop, &ranks);
        if (ranks.rank() != 0) {
            std::fclose(out);
            std::fclose(err);
        }
    }
    MPI_Finalize();
    return status;
}
