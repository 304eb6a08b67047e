#pragma once
// A simulated desktop installed as the process-wide win::Api for one test.

#include <gtest/gtest.h>

#include "sim/desktop.hpp"
#include "win/api.hpp"

namespace lattiro::test {

class SimTest : public ::testing::Test {
  protected:
    sim::Desktop desk;
    win::ApiScope scope{desk};

    // An ordinary application window with the Windows 10 borders.
    Window app(Rect frame, sim::WindowSpec spec = {}) {
        spec.frame = frame;
        return desk.add_window(spec);
    }
};

}  // namespace lattiro::test
