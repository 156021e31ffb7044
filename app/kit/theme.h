// The shared look: appearances, the three palettes, fixed colours, type scale
// and the two springs. Theme.current is the one mutable value; it is replaced
// whole and tells QML when it changes.
#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <optional>
#include <string_view>

class QQmlEngine;
class QJSEngine;

namespace vesh::kit {

Q_NAMESPACE

enum class Appearance { classic, blue, plum };
Q_ENUM_NS(Appearance)

inline constexpr std::array<Appearance, 3> allAppearances{Appearance::classic, Appearance::blue,
                                                          Appearance::plum};
QString appearanceName(Appearance a);
// Exactly "classic", "blue" or "plum", case-sensitive.
std::optional<Appearance> appearanceFromName(QStringView name);

// A start and an end colour, for gradients.
struct ColorPair {
    Q_GADGET
    QML_VALUE_TYPE(colorPair)
    Q_PROPERTY(QColor start MEMBER start CONSTANT)
    Q_PROPERTY(QColor end MEMBER end CONSTANT)
public:
    QColor start;
    QColor end;
    bool operator==(const ColorPair &) const = default;
};

struct ThemePalette {
    Q_GADGET
    QML_VALUE_TYPE(themePalette)
    Q_PROPERTY(QColor window MEMBER window CONSTANT)
    Q_PROPERTY(QColor panel MEMBER panel CONSTANT)
    Q_PROPERTY(QColor panelBorder MEMBER panelBorder CONSTANT)
    Q_PROPERTY(QColor well MEMBER well CONSTANT)
    Q_PROPERTY(QColor track MEMBER track CONSTANT)
    Q_PROPERTY(QColor column MEMBER column CONSTANT)
    Q_PROPERTY(QColor line MEMBER line CONSTANT)
    Q_PROPERTY(QColor hairline MEMBER hairline CONSTANT)
    Q_PROPERTY(QColor ink MEMBER ink CONSTANT)
    Q_PROPERTY(QColor ink2 MEMBER ink2 CONSTANT)
    Q_PROPERTY(QColor muted MEMBER muted CONSTANT)
    Q_PROPERTY(QColor faint MEMBER faint CONSTANT)
    Q_PROPERTY(QColor accent MEMBER accent CONSTANT)
    Q_PROPERTY(QColor accentWash MEMBER accentWash CONSTANT)
    Q_PROPERTY(QColor toggle MEMBER toggle CONSTANT)
    Q_PROPERTY(QColor green MEMBER green CONSTANT)
    Q_PROPERTY(QColor blue MEMBER blue CONSTANT)
    Q_PROPERTY(QColor blueSoft MEMBER blueSoft CONSTANT)
    Q_PROPERTY(vesh::kit::ColorPair highlightLeft MEMBER highlightLeft CONSTANT)
    Q_PROPERTY(vesh::kit::ColorPair highlightRight MEMBER highlightRight CONSTANT)
    Q_PROPERTY(QColor highlightLid MEMBER highlightLid CONSTANT)
    Q_PROPERTY(vesh::kit::ColorPair barLeft MEMBER barLeft CONSTANT)
    Q_PROPERTY(vesh::kit::ColorPair barRight MEMBER barRight CONSTANT)
    Q_PROPERTY(QColor barLid MEMBER barLid CONSTANT)
    Q_PROPERTY(QColor spendLine MEMBER spendLine CONSTANT)
    Q_PROPERTY(QColor bannerGround MEMBER bannerGround CONSTANT)
    Q_PROPERTY(QColor bannerGlyph MEMBER bannerGlyph CONSTANT)
    Q_PROPERTY(QColor bannerBorder MEMBER bannerBorder CONSTANT)
    Q_PROPERTY(QColor bannerProgress MEMBER bannerProgress CONSTANT)
    Q_PROPERTY(QColor bannerTrack MEMBER bannerTrack CONSTANT)
    Q_PROPERTY(QColor bannerInk MEMBER bannerInk CONSTANT)
    Q_PROPERTY(QColor heroTop MEMBER heroTop CONSTANT)
    Q_PROPERTY(QColor heroBottom MEMBER heroBottom CONSTANT)
    Q_PROPERTY(QColor heroText MEMBER heroText CONSTANT)
    Q_PROPERTY(QColor heroMuted MEMBER heroMuted CONSTANT)
    Q_PROPERTY(QColor heroMeter MEMBER heroMeter CONSTANT)
    Q_PROPERTY(QColor heroMeterEmpty MEMBER heroMeterEmpty CONSTANT)
    Q_PROPERTY(QColor discTop MEMBER discTop CONSTANT)
    Q_PROPERTY(QColor discBottom MEMBER discBottom CONSTANT)
    Q_PROPERTY(QColor discGlyph MEMBER discGlyph CONSTANT)
    Q_PROPERTY(QColor waveActive MEMBER waveActive CONSTANT)
    Q_PROPERTY(QColor waveIdle MEMBER waveIdle CONSTANT)
    Q_PROPERTY(QColor heroAction MEMBER heroAction CONSTANT)
    Q_PROPERTY(QColor wallpaper MEMBER wallpaper CONSTANT)
public:
    QColor window;
    QColor panel;
    QColor panelBorder;
    QColor well;
    QColor track;
    QColor column;
    QColor line;
    QColor hairline;
    QColor ink;
    QColor ink2;
    QColor muted;
    QColor faint;
    QColor accent;
    QColor accentWash;
    QColor toggle;
    QColor green;
    QColor blue;
    QColor blueSoft;
    ColorPair highlightLeft;
    ColorPair highlightRight;
    QColor highlightLid;
    ColorPair barLeft;
    ColorPair barRight;
    QColor barLid;
    QColor spendLine;
    QColor bannerGround;
    QColor bannerGlyph;
    QColor bannerBorder;
    QColor bannerProgress;
    QColor bannerTrack;
    QColor bannerInk;
    QColor heroTop;
    QColor heroBottom;
    QColor heroText;
    QColor heroMuted;
    QColor heroMeter;
    QColor heroMeterEmpty;
    QColor discTop;
    QColor discBottom;
    QColor discGlyph;
    QColor waveActive;
    QColor waveIdle;
    QColor heroAction;
    QColor wallpaper;

    // The three fixed palettes, each built once.
    static const ThemePalette &of(Appearance a);

    bool operator==(const ThemePalette &) const = default;
};

// A spring (response in seconds, damping fraction) as a duration and an
// easing curve that QML animations take as they are.
struct Spring {
    Q_GADGET
    QML_VALUE_TYPE(spring)
    Q_PROPERTY(double response MEMBER response CONSTANT)
    Q_PROPERTY(double damping MEMBER damping CONSTANT)
    Q_PROPERTY(int duration MEMBER duration CONSTANT)
    Q_PROPERTY(QEasingCurve curve MEMBER curve CONSTANT)
public:
    double response = 0;
    double damping = 1;
    int duration = 0; // milliseconds until the spring is within 0.1 % of rest
    QEasingCurve curve;
};

// Position of a spring released from 0 towards 1 after t seconds.
double springPosition(double response, double damping, double t);
Spring makeSpring(double response, double damping);

// Selects the palette for an appearance: Theme.current becomes a whole copy.
void selectAppearance(Appearance a);
// The same from the setting's stored name ("classic", "blue", "plum");
// any other text selects classic.
void selectAppearance(QStringView name);

class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(vesh::kit::ThemePalette current READ current NOTIFY currentChanged)
    Q_PROPERTY(vesh::kit::ThemePalette classic READ classic CONSTANT)
    Q_PROPERTY(vesh::kit::ThemePalette blue READ blue CONSTANT)
    Q_PROPERTY(vesh::kit::ThemePalette plum READ plum CONSTANT)
    Q_PROPERTY(QStringList appearances READ appearances CONSTANT)

    Q_PROPERTY(QColor card MEMBER card CONSTANT)
    Q_PROPERTY(QColor greenSoft MEMBER greenSoft CONSTANT)
    Q_PROPERTY(QColor amber MEMBER amber CONSTANT)
    Q_PROPERTY(QColor orange MEMBER orange CONSTANT)
    Q_PROPERTY(QColor orangeSoft MEMBER orangeSoft CONSTANT)
    Q_PROPERTY(QColor red MEMBER red CONSTANT)
    Q_PROPERTY(QColor redSoft MEMBER redSoft CONSTANT)
    Q_PROPERTY(QColor claude MEMBER claude CONSTANT)
    Q_PROPERTY(QColor codex MEMBER codex CONSTANT)
    Q_PROPERTY(QColor gemini MEMBER gemini CONSTANT)
    Q_PROPERTY(QColor notchBackground MEMBER notchBackground CONSTANT)
    Q_PROPERTY(QColor notchCard MEMBER notchCard CONSTANT)
    Q_PROPERTY(QColor notchCardRaised MEMBER notchCardRaised CONSTANT)
    Q_PROPERTY(QColor notchText MEMBER notchText CONSTANT)
    Q_PROPERTY(QColor notchMuted MEMBER notchMuted CONSTANT)
    Q_PROPERTY(QColor notchGreen MEMBER notchGreen CONSTANT)

    Q_PROPERTY(vesh::kit::Spring ease MEMBER ease CONSTANT)
    Q_PROPERTY(vesh::kit::Spring roll MEMBER roll CONSTANT)

    Q_PROPERTY(QString textFamily MEMBER textFamily CONSTANT)
    Q_PROPERTY(QString monoFamily MEMBER monoFamily CONSTANT)
    Q_PROPERTY(QFont pageTitle MEMBER pageTitle CONSTANT)
    Q_PROPERTY(QFont cardTitle MEMBER cardTitle CONSTANT)
    Q_PROPERTY(QFont caption MEMBER caption CONSTANT)

public:
    static Theme *instance();
    static Theme *create(QQmlEngine *, QJSEngine *);

    const ThemePalette &current() const { return current_; }
    void setCurrent(const ThemePalette &palette);
    ThemePalette classic() const { return ThemePalette::of(Appearance::classic); }
    ThemePalette blue() const { return ThemePalette::of(Appearance::blue); }
    ThemePalette plum() const { return ThemePalette::of(Appearance::plum); }
    QStringList appearances() const;
    // The palette of an appearance by its name; classic for an unknown name.
    Q_INVOKABLE vesh::kit::ThemePalette palette(const QString &appearance) const;
    // Sizes in the views are logical pixels; these give point sizes and fonts for them.
    Q_INVOKABLE double pt(double px) const;
    Q_INVOKABLE QFont font(double px, int weight = QFont::Normal) const;
    Q_INVOKABLE QFont mono(double px, int weight = QFont::Normal) const;

    const QColor card, greenSoft, amber, orange, orangeSoft, red, redSoft, claude, codex, gemini,
        notchBackground, notchCard, notchCardRaised, notchText, notchMuted, notchGreen;
    const Spring ease, roll;
    const QString textFamily, monoFamily;
    const QFont pageTitle, cardTitle, caption;

signals:
    void currentChanged();

private:
    Theme();
    ThemePalette current_;
};

// A font of the interface's text family (or the mono family for digits that
// must not jitter) at a size in points and a weight.
QFont textFont(double points, QFont::Weight weight = QFont::Normal);
QFont monoFont(double points, QFont::Weight weight = QFont::Normal);

} // namespace vesh::kit
