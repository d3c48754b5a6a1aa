// The default thread count: every processor this process may run on.
#pragma once

namespace quorbel::run {

int available_processors();

}  // namespace quorbel::run
