import QtQuick 2.15
import QtTest 1.15
import "../../../Qml/Main"

TestCase {
    id: test
    name: "KYBodyRecentFilesImageModel"

    readonly property string working: "file:///opt/kelvary/share/"

    // Stands for the window settings: the keys the model stores.
    QtObject {
        id: store
        property int no_recent_files_image: 0
        property string recent_file_image_0: ""
        property string recent_file_image_1: ""
        property string recent_file_image_2: ""
        property string recent_file_image_3: ""
        property string recent_file_image_4: ""
        property string recent_file_image_5: ""
        property string recent_file_image_6: ""
        property string recent_file_image_7: ""
        property string rf_icon_file_0: ""
        property string rf_icon_file_1: ""
        property string rf_icon_file_2: ""
        property string rf_icon_file_3: ""
        property string rf_icon_file_4: ""
        property string rf_icon_file_5: ""
        property string rf_icon_file_6: ""
        property string rf_icon_file_7: ""
    }

    // Stands for the session: records the thumbnails it is asked to write.
    QtObject {
        id: session
        property var thumbnails: []
        function save_thumbnail(name) { thumbnails.push(name) }
    }

    Component {
        id: modelComponent
        KYBodyRecentFilesImageModel {}
    }

    property var model: null

    function init() {
        store.no_recent_files_image = 0
        for (var i = 0; i < 8; ++i) {
            store["recent_file_image_" + i] = ""
            store["rf_icon_file_" + i] = ""
        }
        session.thumbnails = []
        model = modelComponent.createObject(test, { "store": store, "working_directory": working })
    }

    function cleanup() {
        model.destroy()
        model = null
    }

    function url(i) { return "file:///home/ann/p" + i + ".kyw" }

    function test_newest_first_and_stored() {
        model.add(url(1), "p1.kyw")
        model.add(url(2), "p2.kyw")
        compare(model.count, 2)
        compare(model.get(0).full_path, url(2))
        compare(model.get(0).name, "p2.kyw")
        compare(model.get(0).icon_file, "rf_1.png")
        compare(model.get(1).icon_file, "rf_0.png")
        compare(session.thumbnails.join(","), "rf_0.png,rf_1.png")
        compare(store.no_recent_files_image, 2)
        compare(store.recent_file_image_0, url(2))
        compare(store.rf_icon_file_1, "rf_0.png")
        compare(store.recent_file_image_2, "")
    }

    // A ninth file replaces the oldest and takes over its thumbnail name.
    function test_ninth_file_reuses_the_oldest_thumbnail() {
        for (var i = 1; i <= 8; ++i)
            model.add(url(i), "p" + i + ".kyw")
        compare(model.count, 8)
        compare(model.get(7).full_path, url(1))
        compare(model.get(7).icon_file, "rf_0.png")
        model.add(url(9), "p9.kyw")
        compare(model.count, 8)
        compare(model.get(0).full_path, url(9))
        compare(model.get(0).icon_file, "rf_0.png")
        compare(model.index_of(url(1)), -1)
        compare(model.get(7).full_path, url(2))
        compare(session.thumbnails[8], "rf_0.png")
        compare(store.no_recent_files_image, 8)
        compare(store.recent_file_image_0, url(9))
        compare(store.rf_icon_file_0, "rf_0.png")
    }

    function test_reopening_moves_to_front_only() {
        var moved = 0
        model.itemMoved.connect(function() { ++moved })
        model.add(url(1), "p1.kyw")
        model.add(url(2), "p2.kyw")
        model.add(url(3), "p3.kyw")
        model.add(url(1), "p1.kyw")
        compare(moved, 1)
        compare(model.count, 3)
        compare(model.get(0).full_path, url(1))
        compare(model.get(0).icon_file, "rf_0.png")
        compare(model.get(1).full_path, url(3))
        compare(session.thumbnails.length, 3)
        compare(store.recent_file_image_0, url(1))
    }

    // A freed slot is taken again before a new one.
    function test_lowest_free_slot_after_removal() {
        model.add(url(1), "p1.kyw")
        model.add(url(2), "p2.kyw")
        model.add(url(3), "p3.kyw")
        model.remove_item(1)          // p2, rf_1
        compare(store.no_recent_files_image, 2)
        compare(store.recent_file_image_2, "")
        model.add(url(4), "p4.kyw")
        compare(model.get(0).icon_file, "rf_1.png")
    }

    function test_tutorial_projects_are_left_out() {
        model.add(working + "TutorialData/markup1/markup1.kyw", "markup1.kyw")
        model.add(working + "Resources/training kyws/a.kyw", "a.kyw")
        compare(model.count, 0)
        compare(session.thumbnails.length, 0)
        model.add(working + "Other/a.kyw", "a.kyw")
        compare(model.count, 1)
    }

    function test_read_back_from_the_settings() {
        model.add(url(1), "p1.kyw")
        model.add(url(2), "p2.kyw")
        var again = modelComponent.createObject(test, { "store": store, "working_directory": working })
        compare(again.count, 2)
        compare(again.get(0).full_path, url(2))
        compare(again.get(0).name, "p2.kyw")
        compare(again.get(1).icon_file, "rf_0.png")
        again.destroy()
        // A damaged count reads no more than the slots.
        store.no_recent_files_image = 1000
        var clamped = modelComponent.createObject(test, { "store": store, "working_directory": working })
        compare(clamped.count, 2)
        clamped.destroy()
    }
}
