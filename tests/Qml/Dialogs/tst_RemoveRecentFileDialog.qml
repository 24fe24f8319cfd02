import QtQuick 2.15
import QtTest 1.15
import "../../../Qml/Dialogs"

TestCase {
    id: test
    name: "RemoveRecentFileDialog"
    when: windowShown

    Component {
        id: questionComponent
        RemoveRecentFileDialog {}
    }

    // Each answer closes the question first, then reports itself once.
    function test_answers_data() {
        return [ { tag: "remove", button: "button_remove", answer: "remove" },
                 { tag: "cancel", button: "button_cancel", answer: "cancel" } ]
    }

    function test_answers(data) {
        var question = questionComponent.createObject(test)
        var answers = []
        question.remove.connect(function() { answers.push("remove " + question.visible) })
        question.cancel.connect(function() { answers.push("cancel " + question.visible) })
        question.show()
        waitForRendering(question.contentItem)
        compare(question.title, "Remove Shortcut")
        compare(question.modality, Qt.ApplicationModal)
        var button = findChild(question.contentItem, data.button)
        mouseClick(button, 5, 5)
        compare(answers.join(", "), data.answer + " false")
        question.destroy()
    }
}
