// The light and dark schemes: text that reads (WCAG AA) on every background
// it is drawn on, and windows that follow a change of scheme while open.
#include <gtest/gtest.h>

#include <QApplication>
#include <cmath>

#include "../shots/StillScene.h"
#include "ui/controls/Paint.h"
#include "ui/settings/SettingsView.h"
#include "ui/windows/AppWindows.h"
#include "ui/windows/MainView.h"

namespace lumelo {
namespace {

// `color` laid over the opaque `under`.
QColor over(const QColor& color, const QColor& under) {
    // Standard alpha compositing per channel, giving an opaque colour. For example, white at alpha
    // 0.5 over black gives 0.5 in each channel.
    const double a = color.alphaF();
    auto mix = [a](double top, double bottom) { return top * a + bottom * (1 - a); };
    return paint::rgb(mix(color.redF(), under.redF()), mix(color.greenF(), under.greenF()),
                      mix(color.blueF(), under.blueF()));
}

// Relative luminance: each channel is linearised with the sRGB curve, then weighted so that green
// counts most. Black gives 0 and white gives 1.
double luminance(const QColor& color) {
    auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
           0.0722 * linear(color.blueF());
}

// Translucent text is first composited onto its background, so the ratio measures what is actually
// seen. Taking max over min makes the argument order irrelevant. The ratio runs from 1 to 21; for
// white on black it is (1 + 0.05) / (0 + 0.05) = 21.
double contrast(const QColor& text, const QColor& background) {
    const double a = luminance(over(text, background)), b = luminance(background);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The other tests draw in the dark scheme.
struct SchemeScope {
    // The destructor always returns to dark, even when the scope chose light, so a failing test
    // cannot leave later tests in the light scheme.
    explicit SchemeScope(paint::Scheme scheme) { paint::applyScheme(scheme); }
    ~SchemeScope() { paint::applyScheme(paint::Scheme::dark); }
};

// Runs before any test, so every test starts in the dark scheme whatever order they run in.
class DarkScheme final : public ::testing::Environment {
    void SetUp() override { paint::applyScheme(paint::Scheme::dark); }
};
// The pointer is never read; registering is the point, and gtest takes ownership of the
// environment.
[[maybe_unused]] const auto* const darkScheme = ::testing::AddGlobalTestEnvironment(new DarkScheme);

TEST(Scheme, TextReadsAtFourAndAHalfToOneOnEveryBackground) {
    for (paint::Scheme scheme : {paint::Scheme::dark, paint::Scheme::light}) {
        SchemeScope scope(scheme);
        SCOPED_TRACE(scheme == paint::Scheme::dark ? "dark" : "light");
        // ASSERT ends this test if the scheme did not take, since every colour below would then be
        // read from the wrong scheme.
        ASSERT_EQ(paint::scheme(), scheme);
        const QPalette p = QApplication::palette();
        const bool dark = scheme == paint::Scheme::dark;
        const QColor window = paint::windowTop();
        // The backgrounds text sits on: the window's gradient, the main
        // window's panel, a settings card, the tray panel, a selected tab.
        const QColor panel =
            over(dark ? paint::white(0.035) : paint::white(0.55), paint::windowBottom());
        // Some backgrounds are translucent ink laid over the window top, so they are composited
        // here before measuring.
        const std::pair<const char*, QColor> backgrounds[] = {
            {"window top", window},
            {"window bottom", paint::windowBottom()},
            {"main panel", panel},
            {"settings card", over(paint::ink(0.05), window)},
            {"tray panel", dark ? paint::rgb(0.12, 0.12, 0.14) : paint::rgb(0.97, 0.97, 0.98)},
            {"selected tab", over(paint::ink(0.1), window)},
        };
        const std::pair<const char*, QColor> texts[] = {
            {"primary", paint::primary()},
            {"secondary", paint::secondary()},
            {"tertiary (the simulated-light note)", paint::tertiary()},
            {"error", paint::red()},
            {"tab", paint::ink(0.7)},
            {"palette text", p.color(QPalette::WindowText)},
            {"link", p.color(QPalette::Link)},
        };
        // Every text is checked against every background: 7 × 6 = 42 checks per scheme.
        for (const auto& [textName, text] : texts) {
            for (const auto& [backgroundName, background] : backgrounds) {
                EXPECT_GE(contrast(text, background), 4.5) << textName << " on " << backgroundName;
            }
        }
        // The standard controls and the filled buttons.
        const struct {
            const char* name;
            QColor text, background;
        } controls[] = {
            {"field text", p.color(QPalette::Text), p.color(QPalette::Base)},
            {"placeholder", p.color(QPalette::PlaceholderText), p.color(QPalette::Base)},
            {"button", p.color(QPalette::ButtonText),
             dark ? over(paint::white(0.08), window) : paint::white(1)},
            {"selected item", p.color(QPalette::HighlightedText), p.color(QPalette::Highlight)},
            {"tool tip", p.color(QPalette::ToolTipText), p.color(QPalette::ToolTipBase)},
            {"prominent button", paint::white(1), paint::rgb(40 / 255.0, 100 / 255.0, 220 / 255.0)},
        };
        // Unlike the loop above, each control is checked only against its own background.
        for (const auto& c : controls) {
            EXPECT_GE(contrast(c.text, c.background), 4.5) << c.name;
        }
    }
}

// A change of scheme while the windows are open: they stay open, where they
// were, drawn in the new colours.
TEST(Scheme, OpenWindowsFollowAChangeOfScheme) {
    // Restores dark on exit, because this test leaves the windows in light.
    SchemeScope scope(paint::Scheme::dark);
    shots::StillScene scene(0.5);
    AppWindows windows(*scene.bridge, *scene.finish, scene.agents, scene.store,
                       {.trayAvailable = [] { return false; }});
    // Sets the starting scheme through the windows themselves, so the later switch is a real
    // change.
    windows.setColorScheme(paint::Scheme::dark);
    windows.showMainWindow();
    windows.openSettings(SettingsTab::about);
    // Recorded before the switch, so the window's position and size can be compared afterwards.
    const QRect placed = windows.mainWindow()->geometry();
    // Grabs a fresh image on each call and reads the lightness of pixel (2, 2). Below 0.2 counts
    // as the dark scheme, above 0.8 as light.
    auto corner = [&] {
        return windows.mainView()->grab().toImage().pixelColor(2, 2).lightnessF();
    };
    EXPECT_LT(corner(), 0.2);

    windows.setColorScheme(paint::Scheme::light);
    // ASSERT, because the following lines dereference the main window.
    ASSERT_NE(windows.mainWindow(), nullptr);
    EXPECT_TRUE(windows.mainWindow()->isVisible());
    EXPECT_EQ(windows.mainWindow()->geometry(), placed);
    EXPECT_GT(corner(), 0.8);
    ASSERT_NE(windows.settingsView(), nullptr);
    EXPECT_TRUE(windows.settingsWindow()->isVisible());
    EXPECT_EQ(windows.settingsView()->tab(), SettingsTab::about) << "on the same tab";
    // The application palette must follow the switch too, not only the painted views.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), paint::windowTop());
}

}  // namespace
}  // namespace lumelo
