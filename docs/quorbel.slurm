#!/bin/bash
# A long run of quorbel under Slurm: one rank a node, each with every core of
# its node as threads. Shortly before the time limit Slurm sends SIGTERM to
# the ranks (--signal): they save the state in the checkpoint and exit with
# status 143; the script then puts the job back in the queue, and the next
# start resumes from the checkpoint, with however many nodes it gets. The
# run is the same, bit for bit, as one uninterrupted process would make.
#
#   sbatch docs/quorbel.slurm                # B8, Mayer sampling
#   sbatch --export=ALL,ORDER=10 docs/quorbel.slurm
#
# quorbel is the MPI build (the mpi preset), started by srun, which needs an
# MPI built with Slurm's PMI support; with another MPI, replace the srun line
# by: mpirun --map-by ppr:1:node:PE="$threads" quorbel ...
#
#SBATCH --job-name=quorbel
#SBATCH --nodes=4
#SBATCH --ntasks-per-node=1
#SBATCH --exclusive
#SBATCH --time=24:00:00
# SIGTERM to the ranks five minutes before the limit: time enough to finish
# the unit in hand and write the checkpoint.
#SBATCH --signal=TERM@300
#SBATCH --requeue
#SBATCH --open-mode=append
#SBATCH --output=quorbel-%x-%j.out
set -u

order="${ORDER:-8}"
method="${METHOD:-tree}"
seed="${SEED:-1}"
samples="${SAMPLES:-100000000000}"
checkpoint="${CHECKPOINT:-quorbel-$method-$order.ckpt}"
# Every core of the node for the one rank on it.
threads="${SLURM_CPUS_ON_NODE:-$(nproc)}"

if [ -f "$checkpoint" ]; then
  # The checkpoint knows the run's seed and samples.
  srun --ntasks-per-node=1 --cpus-per-task="$threads" \
    quorbel -j "$threads" -m "$method" -r "$checkpoint" "$order"
else
  srun --ntasks-per-node=1 --cpus-per-task="$threads" \
    quorbel -j "$threads" -m "$method" -s "$seed" -N "$samples" -o "$checkpoint" "$order"
fi
status=$?

# 128 + SIGTERM: stopped at the time limit with the state saved; go on in a
# new allocation. Any other status ends the job with it (0: the result line
# is printed above).
if [ "$status" -eq 143 ]; then
  scontrol requeue "$SLURM_JOB_ID"
  exit 0
fi
exit "$status"
