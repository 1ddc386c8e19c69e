// The start-up choice of the preview's scene graph backend, driven by a scripted probe.
#include "core/preview/QuickBackendChoice.h"

#include "core/preview/GraphicsProbe.h"

#include <gtest/gtest.h>

namespace tarnel {
namespace {

using Backend = QuickBackendChoice::Backend;

// Feeds QuickBackendChoice::choose a fixed probe result and checks both the backend it returns and
// how often it probed. Each case builds its own ScriptedProbe, because the call counter is never
// reset and a shared probe would carry earlier calls into the next check.
class ScriptedProbe : public GraphicsProbe {
public:
    explicit ScriptedProbe(GraphicsProbeResult result) : m_result(std::move(result)) {}
    GraphicsProbeResult probe() override {
        ++calls;
        return m_result;
    }
    int calls = 0;

private:
    GraphicsProbeResult m_result;
};

TEST(QuickBackendChoiceTest, ProbedDisplaysChooseByTheirRenderer) {
    struct Case {
        GraphicsProbeResult result;
        Backend expected;
    };
    // A bare search for "LLVM" would fail here: the Radeon name contains it and still expects
    // platformDefault, while llvmpipe expects software.
    const Case cases[] = {
        {{false, QString()}, Backend::software},
        {{true, QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)")}, Backend::software},
        {{true, QStringLiteral("softpipe")}, Backend::software},
        {{true, QStringLiteral("Software Rasterizer")}, Backend::software},
        {{true, QStringLiteral("Mesa Intel(R) UHD Graphics 620 (KBL GT2)")}, Backend::platformDefault},
        {{true, QStringLiteral("NVIDIA GeForce RTX 3060/PCIe/SSE2")}, Backend::platformDefault},
        {{true, QStringLiteral("AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)")},
         Backend::platformDefault},
    };
    for (const Case& c : cases) {
        ScriptedProbe probe(c.result);
        EXPECT_EQ(QuickBackendChoice::choose({}, probe), c.expected) << c.result.renderer.toStdString();
        EXPECT_EQ(probe.calls, 1);
    }
}

TEST(QuickBackendChoiceTest, TheUsersOwnChoiceWinsWithoutProbing) {
    // Either value alone is enough to count as a choice, as the first two entries show.
    const QuickBackendChoice::Environment chosen[] = {{"software", ""}, {"", "opengl"}, {"rhi", "vulkan"}};
    for (const auto& environment : chosen) {
        // This result would lead to software if it were used, so platformDefault below can only
        // come from the environment.
        ScriptedProbe probe({false, QString()});
        EXPECT_EQ(QuickBackendChoice::choose(environment, probe), Backend::platformDefault);
        EXPECT_EQ(probe.calls, 0);
    }
    // Two spaces count as unset, so the probe runs once and its false result decides.
    ScriptedProbe blank({false, QString()});
    EXPECT_EQ(QuickBackendChoice::choose({"  ", ""}, blank), Backend::software);
    EXPECT_EQ(blank.calls, 1);
}

} // namespace
} // namespace tarnel
