// The pixel cat's moods. Views name them as Cat.Idle, Cat.Working, Cat.NeedsYou.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace vesh::kit {

namespace Cat {
Q_NAMESPACE
QML_NAMED_ELEMENT(Cat)
enum class Mood { Idle, Working, NeedsYou };
Q_ENUM_NS(Mood)
}  // namespace Cat

using CatMood = Cat::Mood;

}  // namespace vesh::kit
