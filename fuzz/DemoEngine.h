#pragma once
// A fresh embedded engine on the demo database for each fuzz input. The
// database is made once per process from the project's SQL scripts and kept
// as an image; every input gets its own in-memory copy of it, so no input
// sees what another wrote, and making one costs no file and no login.

#include "db/embedded/Engine.h"

#include <memory>

namespace tamme::fuzz {

std::unique_ptr<db::embedded::Engine> freshDemoEngine();

}  // namespace tamme::fuzz
