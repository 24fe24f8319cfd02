import QtQuick 2.15
import "../../JavaScript/FileUtils.js" as FileUtils

// The recent files, newest first, with their thumbnails "rf_<slot>.png"
// in the application data folder. Stored in the window settings
// ("no_recent_files_image", "recent_file_image_<i>", "rf_icon_file_<i>").
ListModel {
    id: root

    readonly property int recent_files_max: 8
    // The settings object the list is stored in (the window's settings).
    property var store: null

    // The data folder's URL, ending in "/".
    property string working_directory: typeof WORKING_DIRECTORY !== "undefined" ? WORKING_DIRECTORY : ""

    signal itemMoved()

    // Tutorial projects never enter the list: those under the data
    // folder's "TutorialData/" and the older "Resources/training kyws/".
    function is_tutorial_project(full_path) {
        var working = working_directory
        if (working === "")
            return false
        var folder = FileUtils.strip_directory(full_path)
        return folder.indexOf(working + "TutorialData/") === 0
            || folder.indexOf(working + "Resources/training kyws/") === 0
    }

    function index_of(full_path) {
        for (var i = 0; i < count; ++i)
            if (get(i).full_path === full_path)
                return i
        return -1
    }

    function _slot_of(icon_file) {
        var m = /^rf_(\d+)\.png$/.exec("" + icon_file)
        return m ? parseInt(m[1], 10) : -1
    }

    function _lowest_free_icon_file() {
        var used = {}
        for (var i = 0; i < count; ++i) {
            var slot = _slot_of(get(i).icon_file)
            if (slot >= 0)
                used[slot] = true
        }
        var n = 0
        while (used[n])
            ++n
        return "rf_" + n + ".png"
    }

    function add(full_path, just_filename) {
        full_path = "" + full_path
        if (is_tutorial_project(full_path))
            return
        var listed = index_of(full_path)
        if (listed >= 0) {
            if (listed > 0)
                move(listed, 0, 1)
            itemMoved()
            store_list()
            return
        }
        var icon_file
        if (count >= recent_files_max) {
            icon_file = get(count - 1).icon_file
            remove(count - 1)
        } else {
            icon_file = _lowest_free_icon_file()
        }
        insert(0, { "name": "" + just_filename, "full_path": full_path, "icon_file": icon_file })
        if (typeof session !== "undefined" && session !== null)
            session.save_thumbnail(icon_file)
        store_list()
    }

    function remove_item(index) {
        if (index < 0 || index >= count)
            return
        remove(index)
        store_list()
    }

    function store_list() {
        if (!store)
            return
        store.no_recent_files_image = count
        for (var i = 0; i < recent_files_max; ++i) {
            store["recent_file_image_" + i] = i < count ? get(i).full_path : ""
            store["rf_icon_file_" + i] = i < count ? get(i).icon_file : ""
        }
    }

    function read_list() {
        clear()
        if (!store)
            return
        var n = Math.max(0, Math.min(recent_files_max, Number(store.no_recent_files_image) || 0))
        for (var i = 0; i < n; ++i) {
            var path = "" + (store["recent_file_image_" + i] || "")
            if (path === "")
                continue
            append({ "name": FileUtils.strip_file_name(path), "full_path": path,
                     "icon_file": "" + (store["rf_icon_file_" + i] || "") })
        }
    }

    onStoreChanged: read_list()
    Component.onDestruction: store_list()
}
