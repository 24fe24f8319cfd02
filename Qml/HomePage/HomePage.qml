import QtQuick 2.15
import QtQuick.Controls 1.4
import "../../JavaScript/ImageUtils.js" as ImageUtils

// The home page, over the whole interface while no session is open: the
// logo row with the update button and the scale, then the projects,
// recent files, getting-started, learn-more and feedback sections.
//
// The window passes its settings (`store`: no_times_run, qmlScaling,
// prompted_to_try_tutorial and the sections' show flags), its recent-files
// model and its shell dialogs; the tutorial groups come from the tutorial
// manager. No video player is packaged: a tutorial's video counts as
// watched at once, and a tutorial with a session opens it.
Rectangle {
    id: home_page_main
    objectName: "home_page"
    color: properties.get("HOME_SCREEN_DARKEST_BG")
    focus: visible

    property var store: null
    property var recent_files: null
    property var shell_dialogs: null
    property var tutorials: typeof tutorial_manager !== "undefined" ? tutorial_manager : null
    readonly property bool prompted_to_try_tutorial: store ? store.prompted_to_try_tutorial : false
    readonly property int runs: store ? store.no_times_run : 0
    property bool learn_more_visible: false
    property string update_version: typeof ky_main !== "undefined" && ky_main !== null
                                    ? "" + ky_main.inqUpdateVersion() : "no updates"
    property int refresh: 0

    readonly property alias load_new: loadNew
    readonly property alias recent_files_section: recentSection
    readonly property alias getting_started: gettingStarted
    readonly property alias learn_more: learnMore
    readonly property alias feedback: feedbackSection
    readonly property alias scaling_box: scalingBox

    signal videoOnlyTutorialVideoClosed()
    // A tutorial's video was asked for (the video panel's part).
    signal tutorialVideoPlayed(string tutorial_id)

    states: [
        State { name: "TIPS_SECTION_SHOWING" },
        State { name: "TIPS_SECTION_HIDDEN" }
    ]
    state: "TIPS_SECTION_HIDDEN"

    function group(i) {
        if (!tutorials || i < 0 || i >= tutorials.inq_no_tutorial_groups())
            return null
        return tutorials.inq_tutorial_group(i)
    }
    // An absent or empty group counts as completed.
    function group_completed(i) {
        var g = group(i)
        return g === null || g.inq_no_tutorials() === 0 || g.inq_completed()
    }
    function group_videos_watched(i) {
        var g = group(i)
        if (g === null)
            return true
        for (var t = 0; t < g.inq_no_tutorials(); ++t) {
            var p = g.inq_tutorial(t).inq_progress()
            if (p !== null && !p.inq_video_watched())
                return false
        }
        return true
    }
    function update_learn_more() {
        learn_more_visible = group_videos_watched(0) || runs > 2
    }

    function inq_movie_tutorial(tutorial_id) {
        var tile = gettingStarted.inq_tile(tutorial_id)
        if (tile === null)
            tile = learnMore.inq_tile(tutorial_id)
        return tile === null ? false : tile
    }
    function play_overview_video() {
        var tile = inq_movie_tutorial("overview")
        if (tile === false) {
            console.warn("Unable to find overview video")
            return
        }
        tile.clicked()
    }
    function tutorial_watched(tutorial_id) {
        if (!tutorials)
            return false
        var t = tutorials.inq_tutorial(tutorial_id)
        return t !== null && t.inq_progress() !== null && t.inq_progress().inq_video_watched()
    }
    // A tutorial tile: its video (none is packaged), then its session when
    // it has one; a video-only tutorial lets the tiles refresh.
    function play_tutorial(tutorial_id) {
        tutorialVideoPlayed(tutorial_id)
        var t = tutorials ? tutorials.inq_tutorial(tutorial_id) : null
        if (t !== null && ("" + t.inq_session_filename()) !== "" && shell_dialogs)
            shell_dialogs.open_tutorial(tutorial_id)
        else
            videoOnlyTutorialVideoClosed()
        refresh = refresh + 1
    }

    function open_image_clicked() {
        if (!group_completed(0) && !prompted_to_try_tutorial) {
            if (store)
                store.prompted_to_try_tutorial = true
            if (shell_dialogs)
                shell_dialogs.prompt_to_try_tutorial()
            return
        }
        if (shell_dialogs)
            shell_dialogs.open_file_dialog_open_image()
    }
    function open_lite_clicked() {
        if (!tutorial_watched("lite-mode")) {
            var tile = inq_movie_tutorial("lite-mode")
            if (tile !== false) {
                var after = function(id) {
                    if (id !== "lite-mode")
                        return
                    home_page_main.tutorialVideoPlayed.disconnect(after)
                    if (shell_dialogs)
                        shell_dialogs.open_file_dialog_open_image_lite()
                }
                tutorialVideoPlayed.connect(after)
                tile.clicked()
                return
            }
            // Without the tutorial lite mode must still be reachable.
            console.warn("Unable to play lite mode tutorial")
        }
        if (shell_dialogs)
            shell_dialogs.open_file_dialog_open_image_lite()
    }
    function open_project_clicked() {
        if (shell_dialogs)
            shell_dialogs.open_file_dialog_open_project()
    }
    function ask_remove_recent(index) {
        var component = Qt.createComponent("../Dialogs/RemoveRecentFileDialog.qml")
        if (component.status !== Component.Ready) {
            console.warn(component.errorString())
            return null
        }
        var question = component.createObject(home_page_main)
        question.remove.connect(function() {
            if (recent_files)
                recent_files.remove_item(index)
            question.destroy()
        })
        question.cancel.connect(function() { question.destroy() })
        question.show()
        return question
    }

    Component.onCompleted: update_learn_more()
    onVisibleChanged: {
        if (visible) {
            recentSection.reload = recentSection.reload + 1
            refresh = refresh + 1
        }
    }
    Keys.onSpacePressed: if (shell_dialogs) shell_dialogs.open_file_dialog_open()

    Connections {
        target: typeof ky_signals !== "undefined" ? ky_signals : null
        ignoreUnknownSignals: true
        function onProjectOpenedOrClosed() { home_page_main.update_learn_more() }
    }

    Item {
        id: logoRow
        z: 1
        x: dpi.scaled_property("HOME_SCREEN_LEFT_OFFSET")
        y: dpi.scaled_property("HOME_SCREEN_TOP_OFFSET")
        width: parent.width - 2 * x
        height: Math.max(logo.height, scalingBox.in_corner ? scalingBox.height : 0)
        Image {
            id: logo
            height: dpi.scaled_property("HOME_SCREEN_LOGO_HEIGHT")
            fillMode: Image.PreserveAspectFit
            sourceSize.height: height
            source: ImageUtils.image_path("Logo/logo.svg")
        }
        Text {
            objectName: "home_page_update"
            anchors.centerIn: parent
            visible: home_page_main.update_version !== "no updates"
            text: qsTr("update available") + " (" + home_page_main.update_version + ")"
            font.family: "Verdana"
            font.pixelSize: Math.max(1, dpi.scaled_property("HOME_SCREEN_TEXT_SIZE"))
            color: properties.get("HOME_SCREEN_HIGHLIGHT_COLOR")
            MouseArea {
                anchors.fill: parent
                onClicked: if (typeof ky_system_info !== "undefined" && ky_system_info !== null)
                               Qt.openUrlExternally(ky_system_info.inq_updates_url())
            }
        }
    }

    ScrollView {
        id: scroll
        objectName: "home_page_scroll"
        anchors.top: logoRow.bottom
        anchors.topMargin: dpi.scaled_property("HOME_SCREEN_SECTION_GAP")
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: dpi.scaled_property("HOME_SCREEN_LEFT_OFFSET")
        flickableItem.interactive: false

        Column {
            id: sections
            // Never narrower than the projects section, so a narrow window
            // scrolls sideways to its last tile.
            width: Math.max(scroll.viewport.width - dpi.scaled_property("HOME_SCREEN_LEFT_OFFSET"),
                            loadNew.minimum_width)
            spacing: dpi.scaled_property("HOME_SCREEN_SECTION_GAP")

            HomePageLoadNew {
                id: loadNew
                width: Math.max(minimum_width, sections.width)
                lite_offered: home_page_main.learn_more_visible
                onOpenImage: home_page_main.open_image_clicked()
                onOpenImageLite: home_page_main.open_lite_clicked()
                onOpenProject: home_page_main.open_project_clicked()
            }
            HomePageRecentFiles {
                id: recentSection
                width: sections.width
                model: home_page_main.recent_files
                open: home_page_main.store ? home_page_main.store.showHomePageRecentFiles : true
                onToggled: if (home_page_main.store)
                               home_page_main.store.showHomePageRecentFiles = !home_page_main.store.showHomePageRecentFiles
                onOpenFile: if (home_page_main.shell_dialogs) home_page_main.shell_dialogs.open_file(full_path)
                onRemoveRequested: home_page_main.ask_remove_recent(index)
            }
            HomePageTutorialGroup {
                id: gettingStarted
                objectName: "home_page_getting_started"
                width: sections.width
                group: home_page_main.group(0)
                visible: group !== null
                refresh: home_page_main.refresh
                open: home_page_main.store ? home_page_main.store.showHomePageGettingStarted : true
                onToggled: if (home_page_main.store)
                               home_page_main.store.showHomePageGettingStarted = !home_page_main.store.showHomePageGettingStarted
                onTutorialClicked: home_page_main.play_tutorial(tutorial_id)
            }
            HomePageTutorialGroup {
                id: learnMore
                objectName: "home_page_learn_more"
                width: sections.width
                group: home_page_main.group(1)
                visible: home_page_main.learn_more_visible && group !== null
                refresh: home_page_main.refresh
                open: home_page_main.store ? home_page_main.store.showHomePageLearnMore : true
                onToggled: if (home_page_main.store)
                               home_page_main.store.showHomePageLearnMore = !home_page_main.store.showHomePageLearnMore
                onTutorialClicked: home_page_main.play_tutorial(tutorial_id)
            }
            HomePageFeedback {
                id: feedbackSection
                width: sections.width
                panel_parent: home_page_main
                suggestion_email: home_page_main.store && home_page_main.store.feedback_email !== undefined
                                  ? "" + home_page_main.store.feedback_email : ""
            }
        }
    }

    HomePageScalingSliderBox {
        id: scalingBox
        page: home_page_main
        store: home_page_main.store
        first_run: home_page_main.runs === 0
        corner: Qt.point(home_page_main.width - dpi.scaled_property("HOME_SCREEN_LEFT_OFFSET") - corner_width,
                         dpi.scaled_property("HOME_SCREEN_TOP_OFFSET"))
        onMovedToCorner: home_page_main.play_overview_video()
    }
}
