/*
 * Builds the three fixed palettes, the spring timing maths and the font helpers, and keeps the one
 * Theme object that QML reads. A palette is picked by Appearance through ThemePalette::of, whose
 * three copies are built on first use and then shared. selectAppearance copies one into
 * Theme::current, which signals only when the palette really differs. Each spring becomes a settle
 * duration and an easing curve by sampling springPosition, so QML sees only milliseconds and a
 * QEasingCurve.
 */
#include "app/kit/theme.h"

#include <QJSEngine>
#include <QQmlEngine>

#include <cmath>

namespace vesh::kit {

namespace {

// Channels run 0–255 and opacity 0–1. For example, rgb(0, 0, 0, 0.06) is black at 6 % alpha, which
// darkens whatever lies beneath it for borders and lines.
QColor rgb(int r, int g, int b, double opacity = 1.0) {
    QColor c(r, g, b);
    c.setAlphaF(float(opacity));
    return c;
}

// The level runs from 0 (black) to 1 (white), so grey(0.94) gives about 240 on each channel.
QColor grey(double level) { return QColor::fromRgbF(float(level), float(level), float(level)); }

// Each palette maker assigns every field of ThemePalette. A field left out would stay a default,
// invalid QColor and would still take part in the defaulted == comparison.
ThemePalette makeClassic() {
    ThemePalette p;
    p.window = rgb(227, 227, 229);
    p.panel = rgb(248, 248, 248);
    p.panelBorder = rgb(0, 0, 0, 0.06);
    p.well = rgb(242, 242, 242);
    p.track = rgb(231, 231, 231);
    p.column = rgb(239, 239, 239);
    p.line = rgb(0, 0, 0, 0.07);
    p.hairline = rgb(0, 0, 0, 0.05);
    p.ink = rgb(17, 17, 17);
    p.ink2 = rgb(58, 58, 60);
    p.muted = rgb(110, 110, 115);
    p.faint = rgb(156, 156, 161);
    p.accent = rgb(17, 17, 17);
    p.accentWash = rgb(242, 242, 242);
    p.toggle = rgb(34, 160, 107);
    p.green = rgb(34, 160, 107);
    p.blue = rgb(91, 108, 255);
    p.blueSoft = rgb(229, 232, 255);
    // Braced pairs list the start colour, then the end colour.
    p.highlightLeft = {rgb(90, 84, 78), rgb(46, 42, 38)};
    p.highlightRight = {rgb(42, 39, 35), rgb(20, 18, 15)};
    p.highlightLid = rgb(120, 113, 106);
    p.barLeft = {rgb(246, 242, 236), rgb(238, 231, 221)};
    p.barRight = {rgb(236, 229, 218), rgb(227, 218, 204)};
    p.barLid = rgb(244, 239, 232);
    p.spendLine = rgb(59, 54, 49);
    p.bannerGround = rgb(245, 243, 240);
    p.bannerGlyph = rgb(138, 130, 122);
    p.bannerBorder = rgb(28, 25, 23, 0.08);
    p.bannerProgress = rgb(28, 25, 23);
    p.bannerTrack = rgb(28, 25, 23, 0.12);
    p.bannerInk = rgb(28, 25, 23);
    p.heroTop = rgb(51, 48, 44);
    p.heroBottom = rgb(22, 20, 18);
    p.heroText = rgb(255, 255, 255);
    p.heroMuted = rgb(214, 209, 203, 0.7);
    p.heroMeter = rgb(245, 241, 235);
    p.heroMeterEmpty = rgb(255, 255, 255, 0.16);
    p.discTop = rgb(245, 241, 235);
    p.discBottom = rgb(217, 210, 201);
    p.discGlyph = rgb(28, 25, 23);
    p.waveActive = rgb(245, 241, 235);
    p.waveIdle = rgb(255, 255, 255, 0.22);
    p.heroAction = rgb(87, 82, 76);
    p.wallpaper = rgb(233, 230, 225);
    return p;
}

// barLeft, barRight and barLid equal the classic ones, so the other fields are what set blue apart
// from classic.
ThemePalette makeBlue() {
    ThemePalette p;
    p.window = rgb(223, 229, 237);
    p.panel = rgb(247, 249, 251);
    p.panelBorder = rgb(2, 16, 36, 0.06);
    p.well = rgb(241, 244, 248);
    p.track = rgb(228, 233, 240);
    p.column = rgb(234, 238, 243);
    p.line = rgb(2, 16, 36, 0.08);
    p.hairline = rgb(2, 16, 36, 0.05);
    p.ink = rgb(2, 16, 36);
    p.ink2 = rgb(39, 52, 77);
    p.muted = rgb(93, 105, 128);
    p.faint = rgb(152, 162, 180);
    p.accent = rgb(5, 38, 89);
    p.accentWash = rgb(234, 246, 255);
    p.toggle = rgb(5, 38, 89);
    p.green = rgb(30, 154, 106);
    p.blue = rgb(58, 103, 151);
    p.blueSoft = rgb(234, 246, 255);
    p.highlightLeft = {rgb(255, 174, 122), rgb(244, 118, 44)};
    p.highlightRight = {rgb(242, 122, 51), rgb(217, 83, 12)};
    p.highlightLid = rgb(255, 196, 157);
    p.barLeft = {rgb(246, 242, 236), rgb(238, 231, 221)};
    p.barRight = {rgb(236, 229, 218), rgb(227, 218, 204)};
    p.barLid = rgb(244, 239, 232);
    p.spendLine = rgb(242, 106, 27);
    p.bannerGround = rgb(234, 246, 255);
    p.bannerGlyph = rgb(84, 131, 179);
    p.bannerBorder = rgb(125, 160, 202, 0.35);
    p.bannerProgress = rgb(5, 38, 89);
    p.bannerTrack = rgb(125, 160, 202, 0.35);
    p.bannerInk = rgb(2, 16, 36);
    p.heroTop = rgb(5, 38, 89);
    p.heroBottom = rgb(2, 16, 36);
    p.heroText = rgb(255, 255, 255);
    p.heroMuted = rgb(193, 232, 255, 0.75);
    p.heroMeter = rgb(193, 232, 255);
    p.heroMeterEmpty = rgb(125, 160, 202, 0.25);
    p.discTop = rgb(193, 232, 255);
    p.discBottom = rgb(125, 160, 202);
    p.discGlyph = rgb(5, 38, 89);
    p.waveActive = rgb(193, 232, 255);
    p.waveIdle = rgb(125, 160, 202, 0.35);
    p.heroAction = rgb(84, 131, 179);
    p.wallpaper = rgb(226, 233, 242);
    return p;
}

ThemePalette makePlum() {
    ThemePalette p;
    p.window = rgb(232, 223, 238);
    p.panel = rgb(250, 247, 252);
    p.panelBorder = rgb(73, 34, 91, 0.07);
    p.well = rgb(244, 238, 247);
    p.track = rgb(234, 225, 239);
    p.column = rgb(241, 234, 245);
    p.line = rgb(73, 34, 91, 0.09);
    p.hairline = rgb(73, 34, 91, 0.05);
    p.ink = rgb(46, 21, 56);
    p.ink2 = rgb(73, 34, 91);
    p.muted = rgb(111, 90, 121);
    p.faint = rgb(165, 147, 173);
    p.accent = rgb(110, 52, 130);
    p.accentWash = rgb(245, 235, 250);
    p.toggle = rgb(110, 52, 130);
    p.green = rgb(34, 160, 107);
    p.blue = rgb(110, 52, 130);
    p.blueSoft = rgb(245, 235, 250);
    p.highlightLeft = {rgb(138, 75, 160), rgb(110, 52, 130)};
    p.highlightRight = {rgb(92, 42, 110), rgb(62, 28, 78)};
    p.highlightLid = rgb(165, 106, 189);
    p.barLeft = {rgb(248, 241, 251), rgb(239, 228, 244)};
    p.barRight = {rgb(233, 220, 239), rgb(223, 207, 231)};
    p.barLid = rgb(251, 246, 253);
    p.spendLine = rgb(110, 52, 130);
    p.bannerGround = rgb(245, 235, 250);
    p.bannerGlyph = rgb(165, 106, 189);
    p.bannerBorder = rgb(165, 106, 189, 0.3);
    p.bannerProgress = rgb(110, 52, 130);
    p.bannerTrack = rgb(165, 106, 189, 0.3);
    p.bannerInk = rgb(73, 34, 91);
    p.heroTop = rgb(110, 52, 130);
    p.heroBottom = rgb(73, 34, 91);
    p.heroText = rgb(255, 255, 255);
    p.heroMuted = rgb(245, 235, 250, 0.75);
    p.heroMeter = rgb(245, 235, 250);
    p.heroMeterEmpty = rgb(165, 106, 189, 0.35);
    p.discTop = rgb(245, 235, 250);
    p.discBottom = rgb(231, 219, 239);
    p.discGlyph = rgb(110, 52, 130);
    p.waveActive = rgb(245, 235, 250);
    p.waveIdle = rgb(165, 106, 189, 0.45);
    p.heroAction = rgb(165, 106, 189);
    p.wallpaper = rgb(239, 230, 244);
    return p;
}

// The settle threshold: the spring is taken to be at rest within 0.1 %.
constexpr double restFraction = 0.001;

// Walks t forward in steps of response / 200. It returns the first t from which every sample over
// the next quarter response stays within restFraction of 1; the window stops an oscillating spring
// passing through 1 from counting as settled. For a critically damped spring with response 1, this
// lands near 1.47 s, where (1 + ωt)·e^(−ωt) first drops under 0.001. The search gives up at 20
// responses.
double settleTime(double response, double damping) {
    double t = 0;
    const double step = response / 200;
    // The envelope of the motion decays monotonically; walk until it is small.
    while (t < response * 20) {
        bool settled = true;
        for (double u = t; u < t + response / 4; u += step)
            if (std::abs(1 - springPosition(response, damping, u)) > restFraction) {
                settled = false;
                break;
            }
        if (settled) return t;
        t += step;
    }
    return t;
}

// QEasingCurve takes a plain function; the two springs of the theme share one
// shape (both critically damped), so one function per damping serves.
template <int DampingPercent>
qreal easeFn(qreal progress) {
    // Computed once per instantiation, on the first call. The span is measured with response 1,
    // which suits any response, because a critically damped position depends only on t / response.
    static const double span = [] {
        return settleTime(1.0, DampingPercent / 100.0);
    }();
    // Dividing by the position at span makes the curve reach exactly 1 when progress is 1, rather
    // than about 0.999. Animations therefore end on their target without a final jump.
    const double end = springPosition(1.0, DampingPercent / 100.0, span);
    return springPosition(1.0, DampingPercent / 100.0, progress * span) / end;
}

} // namespace

// The closing return covers values cast outside the enum, which the switch does not list.
QString appearanceName(Appearance a) {
    switch (a) {
    case Appearance::classic: return QStringLiteral("classic");
    case Appearance::blue: return QStringLiteral("blue");
    case Appearance::plum: return QStringLiteral("plum");
    }
    return QStringLiteral("classic");
}

// Matches against appearanceName itself, so the accepted names are exactly the ones it produces.
std::optional<Appearance> appearanceFromName(QStringView name) {
    for (Appearance a : allAppearances)
        if (name == appearanceName(a)) return a;
    return std::nullopt;
}

// Function-local statics: the three palettes are built together on the first call and live for the
// process, so callers may keep the returned reference. Any value other than blue or plum falls
// through to classic.
const ThemePalette &ThemePalette::of(Appearance a) {
    static const ThemePalette classic = makeClassic(), blue = makeBlue(), plum = makePlum();
    switch (a) {
    case Appearance::blue: return blue;
    case Appearance::plum: return plum;
    case Appearance::classic: break;
    }
    return classic;
}

// Gives the closed-form step response of a spring with natural frequency ω = 2π / response, with
// one formula each for the critical, overdamped and underdamped cases. Times at or before 0 give
// 0. For example, critically damped at t = response / 2, ωt = π, and the position is 1 − (1 +
// π)e^(−π) ≈ 0.82.
double springPosition(double response, double damping, double t) {
    if (t <= 0) return 0;
    const double omega = 2 * M_PI / response;
    if (damping >= 1.0) {
        if (damping == 1.0) return 1 - (1 + omega * t) * std::exp(-omega * t);
        const double s = std::sqrt(damping * damping - 1);
        const double r1 = -omega * (damping - s), r2 = -omega * (damping + s);
        return 1 - (r2 * std::exp(r1 * t) - r1 * std::exp(r2 * t)) / (r2 - r1);
    }
    const double wd = omega * std::sqrt(1 - damping * damping);
    const double decay = std::exp(-damping * omega * t);
    return 1 - decay * (std::cos(wd * t) + damping * omega / wd * std::sin(wd * t));
}

Spring makeSpring(double response, double damping) {
    Spring s;
    s.response = response;
    s.damping = damping;
    // Converts seconds to whole milliseconds. The ease spring, with response 0.24, settles near
    // 0.35 s, so its duration is about 350 ms.
    s.duration = int(std::lround(settleTime(response, damping) * 1000));
    // The theme's springs are critically damped; other dampings are not used.
    s.curve.setCustomType(&easeFn<100>);
    return s;
}

// Goes through setCurrent, so selecting the appearance already shown emits nothing.
void selectAppearance(Appearance a) { Theme::instance()->setCurrent(ThemePalette::of(a)); }

void selectAppearance(QStringView name) {
    selectAppearance(appearanceFromName(name).value_or(Appearance::classic));
}

// Multiplies by 0.75, the 72 / 96 ratio of points to pixels at 96 dpi, so a 14 px title becomes a
// 10.5 pt font.
QFont textFont(double px, QFont::Weight weight) {
    QFont f(QStringLiteral("Inter"));
    f.setPointSizeF(px * 0.75);
    f.setWeight(weight);
    return f;
}

// Uses the same pixel-to-point conversion as textFont, with the fixed-width family.
QFont monoFont(double px, QFont::Weight weight) {
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setPointSizeF(px * 0.75);
    f.setWeight(weight);
    return f;
}

// Members are initialised in declaration order. ease and roll call makeSpring, so their settle
// searches run once, when the singleton is first built, and current_ starts as classic until an
// appearance is selected.
Theme::Theme()
    : card(rgb(255, 255, 255)), greenSoft(rgb(221, 243, 231)), amber(rgb(240, 180, 41)),
      orange(rgb(242, 106, 27)), orangeSoft(rgb(253, 231, 217)), red(rgb(229, 72, 77)),
      redSoft(rgb(251, 224, 224)), claude(rgb(217, 119, 87)), codex(rgb(79, 107, 255)),
      gemini(rgb(76, 141, 255)), notchBackground(rgb(0, 0, 0)), notchCard(rgb(28, 28, 30)),
      notchCardRaised(rgb(44, 44, 46)), notchText(grey(0.94)), notchMuted(grey(0.56)),
      notchGreen(rgb(34, 160, 107)), ease(makeSpring(0.24, 1.0)), roll(makeSpring(0.55, 1.0)),
      textFamily(QStringLiteral("Inter")), monoFamily(QStringLiteral("DejaVu Sans Mono")),
      pageTitle(textFont(28, QFont::Bold)), cardTitle(textFont(14, QFont::DemiBold)),
      caption(textFont(12, QFont::Normal)), current_(ThemePalette::of(Appearance::classic)) {}

Theme *Theme::instance() {
    // Allocated on the first call and never deleted; instance() and QML's create both hand out
    // this same pointer.
    static Theme *theme = new Theme; // lives for the process; engines only borrow it
    return theme;
}

Theme *Theme::create(QQmlEngine *, QJSEngine *) {
    Theme *t = instance();
    // CppOwnership keeps the QML engine from deleting the shared object, which C++ code goes on
    // using through instance().
    QJSEngine::setObjectOwnership(t, QJSEngine::CppOwnership);
    return t;
}

void Theme::setCurrent(const ThemePalette &palette) {
    // Compares the whole palette through the defaulted operator==, so an equal palette leaves
    // current_ and every binding untouched.
    if (palette == current_) return;
    current_ = palette;
    emit currentChanged();
}

QStringList Theme::appearances() const {
    QStringList names;
    for (Appearance a : allAppearances) names << appearanceName(a);
    return names;
}

// Returns a copy of the chosen palette for QML; an unknown name gives classic, as in
// selectAppearance.
ThemePalette Theme::palette(const QString &appearance) const {
    return ThemePalette::of(appearanceFromName(appearance).value_or(Appearance::classic));
}

// Uses the same 0.75 factor as textFont, for QML that sets point sizes itself.
double Theme::pt(double px) const { return px * 0.75; }
QFont Theme::font(double px, int weight) const { return textFont(px, QFont::Weight(weight)); }
QFont Theme::mono(double px, int weight) const { return monoFont(px, QFont::Weight(weight)); }

} // namespace vesh::kit
