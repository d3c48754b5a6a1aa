// Where a run goes, chosen by its caller: in one process, on its threads,
// or shared by the ranks of a job (drive_method.hpp drives each).
#pragma once

#include "run/ranks.hpp"

namespace quorbel::run {

struct alone {};
struct in_job {
    ranks& job;
};

}  // namespace quorbel::run
