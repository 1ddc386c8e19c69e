// The start-up choice of the preview's scene graph backend, driven by a scripted probe.
#include "core/startup/QuickBackendChoice.h"

#include "core/startup/GraphicsProbe.h"

#include <gtest/gtest.h>
#include <optional>

namespace tarnel {
namespace {

using Backend = QuickBackendChoice::Backend;

// Checks two ways of choosing a backend: choose, which may ask a probe, and chooseEarly, which
// gets only environment values and optional display facts. The probe tests read the call counter
// after choose returns, so each case needs a fresh ScriptedProbe. The early cases start from one
// X11 environment and change copies of it, which keeps them independent of each other.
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
    // The renderer text decides once the flag is true. "LLVM" alone must not mean software, since
    // the Radeon entry contains it and expects platformDefault.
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

// Assigns the two fields by name, so the cases don't depend on the order of Environment's members
// and the others keep their defaults.
QuickBackendChoice::Environment backends(const char* quick, const char* rhi) {
    QuickBackendChoice::Environment environment;
    environment.quickBackend = quick;
    environment.rhiBackend = rhi;
    return environment;
}

TEST(QuickBackendChoiceTest, TheUsersOwnChoiceWinsWithoutProbing) {
    for (const auto& environment :
         {backends("software", ""), backends("", "opengl"), backends("rhi", "vulkan")}) {
        // Scripted to point at software, so a platformDefault answer shows that the environment
        // won.
        ScriptedProbe probe({false, QString()});
        EXPECT_EQ(QuickBackendChoice::choose(environment, probe), Backend::platformDefault);
        EXPECT_EQ(probe.calls, 0);
    }
    // Whitespace is no choice: the blank value falls through to the probe, which is called once.
    ScriptedProbe blank({false, QString()});
    EXPECT_EQ(QuickBackendChoice::choose(backends("  ", ""), blank), Backend::software);
    EXPECT_EQ(blank.calls, 1);
}

TEST(QuickBackendChoiceTest, EarlyChoiceFromTheEnvironmentAndTheXServer) {
    using Early = QuickBackendChoice::Early;
    using Facts = QuickBackendChoice::DisplayFacts;
    const Facts xvfb{true, false};
    const Facts gpu{true, true};
    const Facts noGlx{false, false};
    QuickBackendChoice::Environment x11;
    x11.display = ":0";
    // Takes a pointer to member, so one helper can set any single field on a copy of x11; the
    // display stays ":0" unless a case changes it.
    auto with = [&](auto member, const char* value) {
        QuickBackendChoice::Environment e = x11;
        e.*member = value;
        return e;
    };
    using E = QuickBackendChoice::Environment;
    struct Case {
        const char* name;
        QuickBackendChoice::Environment environment;
        // An empty optional means the X server was not asked, which differs from facts that are
        // both false: the first expects probeAfterStart, the second softwareWithoutGL.
        std::optional<Facts> facts;
        Early expected;
    };
    // Several rows set signals against each other to fix their precedence. A user's backend wins
    // over the xvfb facts, a GL integration of "none" gives software even with the gpu facts, and
    // "0" for alwaysSoftwareGl leaves the gpu result unchanged.
    const Case cases[] = {
        {"Xvfb, VNC, remote X", x11, xvfb, Early::softwareWithoutGL},
        {"no GLX at all", x11, noGlx, Early::softwareWithoutGL},
        {"a GPU desktop", x11, gpu, Early::probeAfterStart},
        {"X server not asked", x11, std::nullopt, Early::probeAfterStart},
        {"the user's backend", with(&E::quickBackend, "software"), xvfb, Early::userChoice},
        {"the user's RHI", with(&E::rhiBackend, "opengl"), xvfb, Early::userChoice},
        {"no GL integration", with(&E::xcbGlIntegration, "none"), gpu, Early::software},
        {"the user's GL integration kept", with(&E::xcbGlIntegration, "xcb_egl"), xvfb, Early::software},
        {"Mesa told to use software", with(&E::alwaysSoftwareGl, "1"), gpu, Early::softwareWithoutGL},
        {"Mesa told not to", with(&E::alwaysSoftwareGl, "0"), gpu, Early::probeAfterStart},
        {"a Wayland session", with(&E::waylandDisplay, "wayland-0"), xvfb, Early::probeAfterStart},
        {"X11 named on Wayland",
         [&] {
             // Needs two fields set, one more than the helper handles. Naming xcb makes the xvfb
             // facts count again, although waylandDisplay alone led to probeAfterStart in the row
             // above.
             E e = with(&E::waylandDisplay, "wayland-0");
             e.platform = "xcb";
             return e;
         }(),
         xvfb, Early::softwareWithoutGL},
        {"another platform", with(&E::platform, "offscreen"), xvfb, Early::probeAfterStart},
    };
    for (const Case& c : cases) {
        // Passes a null pointer for absent facts; otherwise the pointer refers into the case
        // itself, which outlives the call.
        EXPECT_EQ(QuickBackendChoice::chooseEarly(c.environment, c.facts ? &*c.facts : nullptr), c.expected)
            << c.name;
    }
}

} // namespace
} // namespace tarnel
