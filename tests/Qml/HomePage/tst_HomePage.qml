import QtQuick 2.15
import QtTest 1.15
import "../../../Qml/Main"
import "../../../Qml/HomePage"

// The home page over recording stand-ins for the window's settings, its
// shell dialogs and the tutorial manager.
Item {
    id: root
    width: 900
    height: 700

    ApplicationProperties { id: properties }
    KYBodyScaling { id: dpi; pixel_density: 3.0; qmlScaling: 1.0 }

TestCase {
    id: test
    name: "HomePage"
    when: windowShown

    Component {
        id: storeComponent
        QtObject {
            property int no_times_run: 5
            property real qmlScaling: 1.0
            property bool prompted_to_try_tutorial: false
            property bool showHomePageRecentFiles: true
            property bool showHomePageGettingStarted: true
            property bool showHomePageLearnMore: true
            property string feedback_email: "ideas@kelvary.example"
        }
    }
    Component {
        id: dialogsComponent
        QtObject {
            property var calls: []
            function record(what) { var c = calls.slice(); c.push(what); calls = c }
            function prompt_to_try_tutorial() { record("prompt") }
            function open_file_dialog_open() { record("open") }
            function open_file_dialog_open_image() { record("open image") }
            function open_file_dialog_open_image_lite() { record("open lite") }
            function open_file_dialog_open_project() { record("open project") }
            function open_file(url) { record("open file " + url) }
            function open_tutorial(id) { record("tutorial " + id) }
        }
    }
    Component {
        id: recentComponent
        ListModel {
            signal itemMoved()
            property var removed: []
            function remove_item(i) { removed = removed.concat([i]); remove(i) }
        }
    }
    Component {
        id: pageComponent
        HomePage { width: root.width; height: root.height }
    }

    // A tutorial manager of plain objects: groups of (id, watched, opened,
    // session file) tutorials.
    function tutorial(id, watched, opened, session_file) {
        var progress = { inq_video_watched: function() { return watched },
                         inq_session_opened: function() { return opened },
                         inq_started: function() { return watched || opened },
                         inq_fraction: function() { return (watched ? 0.5 : 0) + (opened ? 0.5 : 0) } }
        return { inq_id: function() { return id }, inq_title: function() { return id },
                 inq_video_duration: function() { return 30 }, inq_is_new: function() { return false },
                 inq_session_filename: function() { return session_file || "" },
                 inq_progress: function() { return progress } }
    }
    function manager(groups) {
        var made = groups.map(function(list, gi) {
            var completed = list.every(function(t) { return t.inq_progress().inq_started() })
            return { inq_title: function() { return "group " + gi }, inq_description: function() { return "" },
                     inq_sequenced: function() { return gi === 0 }, inq_no_tutorials: function() { return list.length },
                     inq_tutorial: function(i) { return list[i] }, inq_completed: function() { return completed } }
        })
        var all = [].concat.apply([], groups)
        return { inq_no_tutorial_groups: function() { return made.length },
                 inq_tutorial_group: function(i) { return made[i] },
                 inq_tutorial: function(id) {
                     for (var i = 0; i < all.length; ++i)
                         if (all[i].inq_id() === id)
                             return all[i]
                     return null
                 } }
    }

    function make_page(runs, groups, recent) {
        var store = storeComponent.createObject(test, { no_times_run: runs })
        var dialogs = dialogsComponent.createObject(test)
        var page = pageComponent.createObject(root, { store: store, shell_dialogs: dialogs,
                                                       tutorials: groups === null ? null : manager(groups),
                                                       recent_files: recent || null })
        verify(page !== null)
        waitForRendering(page)
        return { page: page, store: store, dialogs: dialogs }
    }
    function cleanup_page(p) {
        p.page.destroy()
        p.store.destroy()
        p.dialogs.destroy()
    }
    function unwatched_groups() {
        return [[tutorial("overview", false, false), tutorial("first", false, false), tutorial("second", false, false)],
                [tutorial("lite-mode", false, false), tutorial("more", false, false)]]
    }

    function test_recent_files_section_needs_a_file() {
        var recent = recentComponent.createObject(test)
        var p = make_page(5, unwatched_groups(), recent)
        verify(!p.page.recent_files_section.visible)
        recent.append({ name: "Holiday.kyw", full_path: "file:///tmp/Holiday.kyw", icon_file: "rf_icon_0.png" })
        tryVerify(function() { return p.page.recent_files_section.visible })
        var name = findChild(p.page.recent_files_section, "recent_name")
        verify(name !== null)
        compare(name.text, "Holiday")
        var area = findChild(p.page.recent_files_section, "recent_mouse")
        mouseClick(area, 5, 5)
        compare(p.dialogs.calls, ["open file file:///tmp/Holiday.kyw"])
        // The remove question's Remove takes the entry out.
        var question = p.page.ask_remove_recent(0)
        verify(question !== null)
        question.answer_remove()
        compare(recent.removed, [0])
        tryVerify(function() { return !p.page.recent_files_section.visible })
        cleanup_page(p)
        recent.destroy()
    }

    // Resting on a recent project's name shows its local path; the name
    // still opens the file, and the tile still shows it is under the pointer.
    // The section titles and the scale label have their tooltips too.
    function test_tooltips_of_the_recent_files_and_the_section_titles() {
        var recent = recentComponent.createObject(test)
        recent.append({ name: "beach.kyw", full_path: "file:///home/ann/my%20shots/beach.kyw", icon_file: "rf_0.png" })
        var p = make_page(5, unwatched_groups(), recent)
        tryVerify(function() { return p.page.recent_files_section.visible })
        var section = p.page.recent_files_section
        var tip = findChild(section, "recent_name_tooltip")
        verify(tip !== null)
        compare(tip.text, "/home/ann/my shots/beach.kyw")
        var name = findChild(section, "recent_name")
        var picture = findChild(section, "recent_picture")
        mouseMove(name, name.width / 2, name.height / 2)
        mouseMove(name, name.width / 2 + 1, name.height / 2)
        tryVerify(function() { return tip.tooltip_pending || tip.containsMouse })
        verify(tip.containsMouse)
        compare(picture.opacity, 0.3)
        mouseClick(name, name.width / 2, name.height / 2)
        compare(p.dialogs.calls, ["open file file:///home/ann/my%20shots/beach.kyw"])

        var titleTip = findChild(section.title_bar, "section_title_tooltip")
        compare(titleTip.text, "<center>click on the icon<br/>to load a recent file</center>")
        compare(findChild(p.page.load_new.title_bar, "section_title_tooltip").text,
                "<center>click on the icons to open an<br/>image or an existing project</center>")
        // A press on the title still toggles the section.
        mousePress(section.title_bar, 5, 5)
        mouseRelease(section.title_bar, 5, 5)
        compare(p.store.showHomePageRecentFiles, false)
        compare(findChild(p.page.scaling_box, "home_page_scaling_tooltip").text,
                "<center>move slider to change<br/>interface size</center>")
        cleanup_page(p)
        recent.destroy()
    }

    function test_open_image_asks_about_tutorials_once() {
        var p = make_page(5, unwatched_groups())
        var tile = findChild(p.page.load_new, "tile_open_image")
        var area = findChild(tile, "tile_mouse")
        mouseClick(area, 5, 5)
        compare(p.dialogs.calls, ["prompt"])
        verify(p.store.prompted_to_try_tutorial)
        mouseClick(area, 5, 5)
        compare(p.dialogs.calls, ["prompt", "open image"])
        cleanup_page(p)
    }

    function test_open_image_goes_straight_to_the_dialog_data() {
        return [
            { tag: "group done", groups: [[tutorial("overview", true, true)], []] },
            { tag: "empty group", groups: [[], []] },
            { tag: "no tutorials", groups: null },
        ]
    }
    function test_open_image_goes_straight_to_the_dialog(data) {
        var p = make_page(5, data.groups)
        p.page.open_image_clicked()
        compare(p.dialogs.calls, ["open image"])
        verify(!p.store.prompted_to_try_tutorial)
        cleanup_page(p)
    }

    function test_first_run_scale_box_moves_to_the_corner_then_plays_the_overview() {
        var p = make_page(0, unwatched_groups())
        var box = p.page.scaling_box
        verify(!box.in_corner)
        compare(box.width, p.page.width)
        compare(box.height, p.page.height)
        var played = []
        p.page.tutorialVideoPlayed.connect(function(id) { played.push(id) })
        mouseClick(findChild(box, "home_page_scaling_done"), 3, 3)
        verify(!box.in_corner)
        tryVerify(function() { return box.in_corner }, 2000)
        compare(box.x + box.width, p.page.width - dpi.scaled_property("HOME_SCREEN_LEFT_OFFSET"))
        tryVerify(function() { return played.length === 1 })
        compare(played, ["overview"])
        cleanup_page(p)
    }

    // While the first run's slider changes the scale, the slider and the
    // box's instructions keep the size they were made with; the two sample
    // lines take the new scale.
    function test_first_run_box_keeps_its_own_size_while_the_scale_changes() {
        var p = make_page(0, unwatched_groups())
        var box = p.page.scaling_box
        var title = findChild(box, "home_page_scaling_title")
        var done = findChild(box, "home_page_scaling_done")
        var large = findChild(box, "home_page_scaling_sample_large")
        var small = findChild(box, "home_page_scaling_sample_small")
        var before = { title: title.font.pixelSize, done: done.font.pixelSize, slider: box.slider.width,
                       large: large.font.pixelSize, small: small.font.pixelSize }
        compare(before.title, Math.ceil(6.29 * 3.0))
        compare(before.slider, Math.ceil(40.0 * 3.0))
        compare(before.large, Math.ceil(6.29 * 3.0))
        compare(before.small, Math.ceil(4.18 * 3.0))
        dpi.qmlScaling = 1.25
        fuzzyCompare(dpi.scaling, 3.75, 1e-9)
        compare(title.font.pixelSize, before.title)
        compare(done.font.pixelSize, before.done)
        compare(box.slider.width, before.slider)
        compare(large.font.pixelSize, Math.ceil(6.29 * 3.75))
        compare(small.font.pixelSize, Math.ceil(4.18 * 3.75))
        dpi.qmlScaling = 1.0
        cleanup_page(p)
    }

    function test_later_runs_start_in_the_corner() {
        var p = make_page(1, unwatched_groups())
        verify(p.page.scaling_box.in_corner)
        verify(p.page.scaling_box.width < p.page.width / 2)
        cleanup_page(p)
    }

    // The slider itself, not only its box, ends at the logo row's right end
    // and lies inside the page: on a later run, and when the stored run count
    // arrives after the page was made (the window's settings load so).
    function test_corner_slider_lies_at_the_logo_rows_right_end_data() {
        return [ { tag: "later run", runs: 1, late: -1 },
                 { tag: "run count read after creation", runs: 0, late: 4 } ]
    }
    function test_corner_slider_lies_at_the_logo_rows_right_end(data) {
        var p = make_page(data.runs, unwatched_groups())
        if (data.late >= 0)
            p.store.no_times_run = data.late
        var box = p.page.scaling_box
        tryVerify(function() { return box.in_corner })
        waitForRendering(p.page)
        var slider = box.slider
        var left = slider.mapToItem(p.page, 0, 0)
        var right = slider.mapToItem(p.page, slider.width, slider.height)
        var end = p.page.width - dpi.scaled_property("HOME_SCREEN_LEFT_OFFSET")
        verify(left.x >= 0 && left.y >= 0, "slider starts at " + left.x + "," + left.y)
        verify(right.y <= p.page.height)
        fuzzyCompare(right.x, end, 1.0)
        cleanup_page(p)
    }

    // On a page narrower than the projects section the scroll view scrolls
    // sideways far enough to reach the last tile ("open project").
    function test_every_project_tile_can_be_scrolled_to_on_a_narrow_page_data() {
        return [ { tag: "lite tile shown", runs: 5, width: 300 },
                 { tag: "no lite tile", runs: 1, width: 200 } ]
    }
    function test_every_project_tile_can_be_scrolled_to_on_a_narrow_page(data) {
        var p = make_page(data.runs, unwatched_groups())
        p.page.width = data.width
        waitForRendering(p.page)
        var scroll = findChild(p.page, "home_page_scroll")
        verify(scroll !== null)
        var tile = findChild(p.page.load_new, "tile_open_project")
        verify(tile.visible)
        var flick = scroll.flickableItem
        var right = tile.mapToItem(flick.contentItem, tile.width, 0).x
        verify(right > scroll.viewport.width, "the page is narrower than the section: " + right)
        verify(flick.contentWidth >= right, "content " + flick.contentWidth + " < tile's right edge " + right)
        cleanup_page(p)
    }

    function test_slider_writes_and_follows_the_scale() {
        var p = make_page(3, unwatched_groups())
        var slider = p.page.scaling_box.slider
        fuzzyCompare(slider.value, dpi.scaling_to_slider_val(1.0), 0.001)
        slider.value = 0.25
        fuzzyCompare(p.store.qmlScaling, dpi.slider_val_to_scaling(0.25), 1e-9)
        p.store.qmlScaling = dpi.slider_val_to_scaling(0.75)
        fuzzyCompare(slider.value, 0.75, 0.001)
        cleanup_page(p)
    }

    function test_learn_more_shows_after_the_third_run_or_when_watched_data() {
        return [
            { tag: "second run", runs: 2, watched: false, shown: false },
            { tag: "third run", runs: 3, watched: false, shown: true },
            { tag: "videos watched", runs: 1, watched: true, shown: true },
        ]
    }
    function test_learn_more_shows_after_the_third_run_or_when_watched(data) {
        var groups = [[tutorial("overview", data.watched, false), tutorial("first", data.watched, false)],
                      [tutorial("lite-mode", false, false)]]
        var p = make_page(data.runs, groups)
        compare(p.page.learn_more.visible, data.shown)
        compare(findChild(p.page.load_new, "tile_open_image_lite").visible, data.shown)
        cleanup_page(p)
    }

    function test_lite_tile_without_its_tutorial_still_opens_lite_mode() {
        var p = make_page(5, [[tutorial("overview", true, true)], [tutorial("more", false, false)]])
        ignoreWarning(new RegExp("Unable to play lite mode tutorial"))
        p.page.open_lite_clicked()
        compare(p.dialogs.calls, ["open lite"])
        cleanup_page(p)
    }

    function test_lite_tile_plays_its_tutorial_first_then_opens_once() {
        var p = make_page(5, unwatched_groups())
        p.page.open_lite_clicked()
        compare(p.dialogs.calls, ["open lite"])
        // The handler is gone: playing the video again opens nothing more.
        p.page.play_tutorial("lite-mode")
        compare(p.dialogs.calls, ["open lite"])
        cleanup_page(p)
    }

    function test_sequenced_group_opens_tiles_in_turn() {
        var p = make_page(5, [[tutorial("overview", true, true), tutorial("first", false, false),
                               tutorial("second", false, false), tutorial("third", false, true)], []])
        var gs = p.page.getting_started
        verify(gs.inq_tile("overview").activated)
        verify(gs.inq_tile("first").activated)
        verify(!gs.inq_tile("second").activated)
        verify(!gs.inq_tile("third").activated)
        cleanup_page(p)
    }

    function test_tutorial_tile_opens_its_session_or_counts_as_watched() {
        var p = make_page(5, [[tutorial("overview", false, false), tutorial("first", false, false, "first.kyw")], []])
        var closed = 0
        p.page.videoOnlyTutorialVideoClosed.connect(function() { ++closed })
        p.page.play_tutorial("first")
        compare(p.dialogs.calls, ["tutorial first"])
        compare(closed, 0)
        p.page.play_overview_video()
        compare(closed, 1)
        cleanup_page(p)
    }

    function test_space_opens_the_open_dialog() {
        var p = make_page(5, unwatched_groups())
        p.page.forceActiveFocus()
        keyClick(Qt.Key_Space)
        compare(p.dialogs.calls, ["open"])
        cleanup_page(p)
    }

    function test_feedback_panel_covers_the_page_and_hides_on_click() {
        var p = make_page(5, unwatched_groups())
        var panel = p.page.feedback.panel
        verify(!panel.visible)
        // The section lies below the fold of this window: its title's press.
        p.page.feedback.titleClicked()
        verify(panel.visible)
        compare(panel.width, p.page.width)
        compare(panel.height, p.page.height)
        mouseClick(panel, 5, 5)
        verify(!panel.visible)
        cleanup_page(p)
    }

    Component {
        id: progressComponent
        QtObject {
            property real fraction: 0.25
            signal progress_changed()
            function inq_fraction() { return fraction }
        }
    }
    Component {
        id: tileComponent
        HomePageItem { tutorial_id: "first"; item_name: "first" }
    }

    // The bar starts at the tutorial's fraction along the picture's bottom;
    // a change lifts and thickens it, moves it to the new fraction, then
    // drops it back, thin, to the bottom.
    function test_tutorial_tile_progress_bar_animates_to_the_new_fraction() {
        var progress = progressComponent.createObject(test)
        var tile = tileComponent.createObject(root, { tutorial_progress: progress })
        waitForRendering(tile)
        var bar = findChild(tile, "tile_progress")
        var picture = findChild(tile, "tile_picture")
        verify(bar.visible)
        fuzzyCompare(bar.width, picture.width * 0.25, 1e-6)
        compare(bar.y + bar.height, picture.height)
        var thin = bar.height
        verify(thin > 0 && thin < picture.height / 10)

        // Where the bar is each time its length changes: only raised to the
        // middle and thick, whatever the frame rate.
        var moves = []
        var record = function() { moves.push({ height: bar.height, middle: bar.y + bar.height / 2 }) }
        bar.widthChanged.connect(record)
        progress.fraction = 0.75
        progress.progress_changed()
        var animation = findChild(tile, "tile_progress_animation")
        verify(animation.running)
        tryVerify(function() { return !animation.running }, 3000)
        bar.widthChanged.disconnect(record)
        verify(moves.length > 0)
        for (var i = 0; i < moves.length; ++i) {
            verify(moves[i].height > 2 * thin, "thin while moving: " + moves[i].height)
            verify(Math.abs(moves[i].middle - picture.height / 2) < 1e-6, "not in the middle: " + moves[i].middle)
        }
        fuzzyCompare(bar.width, picture.width * 0.75, 1e-6)
        fuzzyCompare(bar.height, thin, 1e-6)
        fuzzyCompare(bar.y + bar.height, picture.height, 1e-6)
        tile.destroy()
        progress.destroy()
    }

    function test_tile_without_a_tutorial_has_no_bar() {
        var tile = tileComponent.createObject(root, { tutorial_id: "" })
        verify(!findChild(tile, "tile_progress").visible)
        tile.destroy()
    }
}
}
