import QtQuick 2.15
import QtTest 1.15
import com.nimbrel.kybody 1.0

// The application's module as QML sees it, and the root context's values.
TestCase {
    id: test
    name: "Module"

    function create(type_name) {
        var text = "import QtQuick 2.15\nimport com.nimbrel.kybody 1.0\n" + type_name + " {}\n"
        return Qt.createQmlObject(text, test, "created_" + type_name)
    }

    function test_creatable_types_data() {
        return [
            { tag: "KYBodyCanvas" }, { tag: "KYBodyImageCanvas" },
            { tag: "KYBodyFileDragDrop" }, { tag: "ZQmlFileDialog" }
        ]
    }

    function test_creatable_types(data) {
        var object = create(data.tag)
        verify(object !== null)
        verify(("" + object).indexOf(data.tag) === 0, "" + object)
        object.destroy()
    }

    function test_uncreatable_types_give_their_reason_data() {
        return [
            { tag: "LanguageManager", reason: "LanguageManager cannot be created" },
            { tag: "LanguageSpec", reason: "LanguageSpecs cannot be created" },
            { tag: "KYBodyTutorialStep", reason: "KYBodyTutorialStep cannot be created" }
        ]
    }

    function test_uncreatable_types_give_their_reason(data) {
        var message = ""
        try {
            create(data.tag)
        } catch (e) {
            message = e.qmlErrors.length > 0 ? e.qmlErrors[0].message : "" + e
        }
        compare(message, data.reason)
    }

    function test_folder_values_end_in_one_slash_data() {
        return [
            { tag: "APPLICATION_DIRECTORY", value: APPLICATION_DIRECTORY },
            { tag: "WORKING_DIRECTORY", value: WORKING_DIRECTORY },
            { tag: "DOCUMENTS_DIRECTORY", value: DOCUMENTS_DIRECTORY }
        ]
    }

    function test_folder_values_end_in_one_slash(data) {
        var v = "" + data.value
        verify(v.indexOf("file:///") === 0, v)
        verify(/[^\/]\/$/.test(v), v)
    }

    function test_values() {
        compare(MOVIE_EXTENSION, ".mov")
        compare(Z_TARGET_OSX, "false")
        var objects = { "ky_main": ky_main, "session": session, "ky_signals": ky_signals, "modal": modal,
                        "ky_settings": ky_settings, "view_manager": view_manager, "language_manager": language_manager }
        for (var name in objects)
            verify(objects[name] !== null && objects[name] !== undefined, name)
        compare(adjust_curve_mode, markup_adjust_curve_mode)
        compare(skeleton_mode, markup_skeleton_mode)
    }
}
