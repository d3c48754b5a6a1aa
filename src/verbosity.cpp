#include "verbosity.hpp"

namespace quorbel {

int vflag = 1;

}  // namespace quorbel
