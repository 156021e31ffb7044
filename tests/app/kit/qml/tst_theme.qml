import QtQuick
import QtTest
import Vesh.Kit

TestCase {
    name: "Theme"

    function test_classicFirst() {
        compare(Theme.current.ink, Qt.rgba(17 / 255, 17 / 255, 17 / 255, 1))
        compare(Theme.appearances, ["classic", "blue", "plum"])
    }

    function test_springIsUsableByAnimations() {
        verify(Theme.ease.duration > 200 && Theme.ease.duration < 500)
        verify(Theme.roll.duration > Theme.ease.duration)
        const anim = Qt.createQmlObject(
            'import QtQuick; import Vesh.Kit; NumberAnimation { duration: Theme.ease.duration; easing: Theme.ease.curve }',
            this)
        verify(anim.easing.type !== Easing.Linear) // the spring's own curve
    }
}
