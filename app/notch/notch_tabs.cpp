/*
 * Maps each tab to its title and symbol name, and builds the spring the selection pill moves with.
 * The QML singleton takes plain ints, turns any unknown value into Sessions, and lists the tabs in
 * kAllTabs order.
 */
#include "app/notch/notch_tabs.h"

#include "app/kit/symbols.h"

#include <cmath>

namespace vesh::notch {
namespace {

constexpr double kResponse = 0.3;
constexpr double kDamping = 0.82;

// Time until the swing stays within 0.1 % of rest.
double settleSeconds() { return std::log(1000.0) / (kDamping * 2 * M_PI / kResponse); }

// The settle time is ln 1000 / (0.82 × 2π / 0.3) ≈ 0.402 s. Dividing by the position at that time
// makes progress 1 give exactly 1.
qreal selectionEase(qreal progress) {
  static const double span = settleSeconds();
  static const double end = kit::springPosition(kResponse, kDamping, span);
  return kit::springPosition(kResponse, kDamping, progress * span) / end;
}

// A linear search over kAllTabs. An int that matches no tab, for example a bad value from QML,
// yields Sessions.
NotchTab tabOf(int raw) {
  for (NotchTab tab : kAllTabs)
    if (static_cast<int>(tab) == raw) return tab;
  return NotchTab::Sessions;
}

}  // namespace

QString tabTitle(NotchTab tab) {
  switch (tab) {
    case NotchTab::Sessions: return QStringLiteral("Sessions");
    case NotchTab::Usage: return QStringLiteral("Usage");
    case NotchTab::Servers: return QStringLiteral("Servers");
    case NotchTab::Routes: return QStringLiteral("Routes");
    case NotchTab::Voice: return QStringLiteral("Updates");
  }
  return {};
}

QString tabSymbol(NotchTab tab) {
  switch (tab) {
    case NotchTab::Sessions: return QStringLiteral("bubble.left.and.bubble.right");
    case NotchTab::Usage: return QStringLiteral("chart.bar");
    case NotchTab::Servers: return QStringLiteral("server.rack");
    case NotchTab::Routes: return QStringLiteral("signpost.right");
    case NotchTab::Voice: return QStringLiteral("waveform");
  }
  return {};
}

QString tabSymbol(NotchTab tab, bool selected) {
  const QString plain = tabSymbol(tab);
  if (!selected) return plain;
  const QString filled = plain + QStringLiteral(".fill");
  // For example, a selected Usage tab tries "chart.bar.fill" and keeps "chart.bar" when
  // kit::symbolIcon finds nothing for the filled name.
  return kit::symbolIcon(filled) ? filled : plain;
}

const kit::Spring& selectionSpring() {
  // Built on the first call and returned by reference afterwards. Its duration is lround(0.402 ×
  // 1000), that is 402 ms.
  static const kit::Spring spring = [] {
    kit::Spring s;
    s.response = kResponse;
    s.damping = kDamping;
    s.duration = int(std::lround(settleSeconds() * 1000));
    s.curve.setCustomType(&selectionEase);
    return s;
  }();
  return spring;
}

QVariantList NotchTabs::all() const {
  QVariantList list;
  // Stored as ints so QML receives plain numbers that title and symbol accept back.
  for (NotchTab tab : kAllTabs) list.append(static_cast<int>(tab));
  return list;
}

QString NotchTabs::title(int tab) const { return tabTitle(tabOf(tab)); }
QString NotchTabs::symbol(int tab, bool selected) const { return tabSymbol(tabOf(tab), selected); }

}  // namespace vesh::notch
