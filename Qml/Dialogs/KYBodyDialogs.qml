import QtQuick 2.15
import QtQuick.Dialogs 1.3
import com.nimbrel.kybody 1.0
import "../../JavaScript/FileUtils.js" as FileUtils

// Every question, message and file dialog of the shell. The menus, the
// toolbar, the home page and the drop item call its functions; the signal
// hub triggers its messages.
Item {
    id: root
    visible: false

    property var canvasStates: null
    property string _open_dialog_folder: ""
    // An open dialog follows the next completed Save As.
    property bool open_after_save: false

    readonly property string image_filter_list: "*.jpg *.jpeg *.jpe *.tiff *.tif *.png *.ari *.arw *.cr2 *.crw *.dcr *.dng *.erf *.fff *.iiq *.kdc *.mef *.mos *.mrw *.nef *.orf *.pef *.ptx *.qtk *.r3d *.raf *.raw *.rw2 *.sr2 *.srf *.srw *.x3f"
    readonly property string project_filter_list: "*.kyw *.kyb"

    function _in_tutorial() { return session.using_tutorial() }
    function _plugin_mode() { return mainWindow.plugin_mode }

    function set_open_dialog_folders(folder) {
        _open_dialog_folder = "" + folder
        openDialog.folder = _open_dialog_folder
        openImageDialog.folder = _open_dialog_folder
        openImageLiteDialog.folder = _open_dialog_folder
        openProjectDialog.folder = _open_dialog_folder
    }

    function set_dialog_path(path) {
        if (_in_tutorial() || _plugin_mode())
            return
        settings.dialog_path = path
    }

    function open_tutorial(tutorial_id) {
        mainWindow.hide_home_page()
        return session.open_tutorial(tutorial_id)
    }

    // Projects opened here join the recent files; photographs do not.
    function open_file(file_url) {
        mainWindow.hide_home_page()
        var ok = session.open(file_url)
        if (ok) {
            var extension = FileUtils.inq_extension("" + file_url).toLowerCase()
            if (extension === "kyw" || extension === "kyb")
                add_recent_project(file_url)
        }
        return ok
    }

    function open_file_lite(file_url) {
        mainWindow.hide_home_page()
        return session.open_lite(file_url)
    }

    function add_recent_project(file_url) {
        var local = "" + session.url_to_local_path(file_url)
        recentFilesModelImage.add(session.local_path_to_url(local), FileUtils.strip_file_name(local))
    }

    function show_message(title, text) {
        messageDialog.title = title
        messageDialog.text = text
        messageDialog.open()
    }

    function about_box_open() {
        var component = Qt.createComponent("KYBodyAbout.qml")
        if (component.status !== Component.Ready) {
            console.warn(component.errorString())
            return null
        }
        var box = component.createObject(mainWindow)
        box.show()
        return box
    }

    // Save As: blocks until the user has chosen or cancelled.
    function save_as_file_dialog_open() {
        saveAsDialog.open()
    }

    function maybe_save_dialog_open() { saveBeforeOpenDialog.open() }

    function maybe_save_dialog_open_known(filename) {
        saveBeforeOpenKnownDialog.known_file = "" + filename
        saveBeforeOpenKnownDialog.open()
    }

    // The folder is given again once the dialog shows: a Qt Quick file
    // dialog makes its platform dialog on the first open and that one
    // starts in the working folder, whatever folder was set before.
    function _show_open_dialog(dialog) {
        dialog.open()
        if (_open_dialog_folder !== "")
            dialog.folder = _open_dialog_folder
    }
    function open_file_dialog_open() { _show_open_dialog(openDialog) }
    function open_file_dialog_open_image() { _show_open_dialog(openImageDialog) }
    function open_file_dialog_open_image_lite() { _show_open_dialog(openImageLiteDialog) }
    function open_file_dialog_open_project() { _show_open_dialog(openProjectDialog) }

    function maybe_save_before_close_dialog_open() { saveBeforeCloseDialog.open() }
    function close_during_markup_dialog_open() { closeDuringMarkupDialog.open() }
    function maybe_save_before_close_application_dialog_open() { quitPromptDialog.open() }

    function export_image_file_dialog_open() {
        var component = Qt.createComponent("ExportOptionsDialog.qml")
        if (component.status !== Component.Ready) {
            console.warn(component.errorString())
            return null
        }
        var options = component.createObject(mainWindow, { "jpeg_quality": settings.jpeg_quality })
        options.accepted.connect(function() {
            exportFileDialog.image_type = options.image_type
            exportFileDialog.image_extension = options.image_extension
            exportFileDialog.jpeg_quality = options.jpeg_quality
            exportFileDialog.tiff_lzw_compressed = options.tiff_lzw_compressed
            exportFileDialog.run()
            options.destroy()
        })
        options.rejected.connect(function() { options.destroy() })
        options.show()
        return options
    }

    function prompt_to_try_tutorial() {
        var title = ""
        if (typeof tutorial_manager !== "undefined" && tutorial_manager !== null) {
            var group = tutorial_manager.inq_tutorial_group(0)
            if (group)
                title = group.inq_title()
        }
        tutorialSuggestionDialog.text = qsTr("We would <i>really</i> encourage you to work through the '%1' tutorials before trying to edit your own image.").arg(title)
                                        + "\n\n" + qsTr("Are you sure you wish to proceed?")
        tutorialSuggestionDialog.open()
    }

    // The autosave offer. With `then_open` (a start-up file) answering No
    // deletes the autosave and opens that file instead; Yes opens the
    // autosaved session.
    property string _open_after_autosave_question: ""
    function open_autosave_available_dialog(then_open) {
        _open_after_autosave_question = then_open === undefined ? "" : "" + then_open
        autosaveDialog.open()
    }

    // The session's folder and name when a session starts.
    function session_started() {
        if (_in_tutorial()) {
            saveAsDialog.folder = _open_dialog_folder + "/" + session.inq_tutorial_id() + ".kyw"
        } else {
            saveAsDialog.folder = session.inq_project_url()
            set_open_dialog_folders(session.inq_dir_url())
        }
    }

    // Save As chose a file. Saved, the project joins the recent files and
    // what was waiting for the save follows; a failed save keeps the
    // session (and its autosave) and drops what was to follow.
    function save_as_chosen(url) {
        var local = "" + session.url_to_local_path(url)
        set_dialog_path(FileUtils.strip_directory(url))
        var ok = session.save_project(url) === true
        saveAsDialog.last_saved = ok
        if (!ok) {
            saveAsDialog.close_after = false
            open_after_save = false
            return false
        }
        recentFilesModelImage.add(session.local_path_to_url(local), FileUtils.strip_file_name(local))
        if (saveAsDialog.close_after) {
            saveAsDialog.close_after = false
            _close_session_and_go_home()
        }
        saveAsDialog.saved()
        return true
    }

    // A cancelled Save As drops what was waiting for it.
    function save_as_cancelled() {
        saveAsDialog.last_saved = false
        saveAsDialog.close_after = false
        open_after_save = false
    }

    // Saves under the session's own name; true when the file was written.
    function _save_named(filename) {
        return session.save_project(filename) === true
    }

    function _close_session_and_go_home() {
        session.close()
        mainWindow.show_home_page()
    }

    Connections {
        target: typeof ky_signals !== "undefined" ? ky_signals : null
        function onShowMessageDialog(message_title, message_text) { root.show_message(message_title, message_text) }
        function onShowMessageAfterFirstMarkup() {
            if (settings.doneMarkupTutorial)
                return
            root.show_message(qsTr("Congratulations!"),
                              qsTr("Congratulations! You have successfully marked up your first image.") + "\n\n"
                              + qsTr("Now you can edit it using any of the tools in the control column."))
            settings.doneMarkupTutorial = true
        }
        function onShowMissedFaceBox() { missedFaceDialog.open() }
        function onShowWarpFixerRightCanvasDialog() { warpFixerDialog.open() }
        function onSessionStarted() { root.session_started() }
        function onSetFilePath(file_path_from_core) {
            var url = session.local_path_to_url(file_path_from_core)
            root.set_open_dialog_folders(url)
            root.set_dialog_path(url)
        }
        function onAddRecentFile(file_url) {
            var local = "" + session.url_to_local_path(file_url)
            var extension = FileUtils.inq_extension(local).toLowerCase()
            if (extension === "kyw" || extension === "kyb")
                recentFilesModelImage.add(session.local_path_to_url(local), FileUtils.strip_file_name(local))
        }
    }

    MessageDialog {
        id: messageDialog
        objectName: "dialog_message"
        icon: StandardIcon.Information
        standardButtons: StandardButton.Ok
    }

    MessageDialog {
        id: missedFaceDialog
        objectName: "dialog_missed_face"
        title: qsTr("Are you sure?")
        text: qsTr("Unable to locate a face where you clicked.  Are you sure you want to proceed?")
        icon: StandardIcon.Question
        standardButtons: StandardButton.Yes | StandardButton.Cancel
        onYes: markup_face_mode.missed_face_and_confirmed()
    }

    FileDialog {
        id: openDialog
        objectName: "dialog_open"
        title: qsTr("Open image or project file")
        nameFilters: [qsTr("Image and project files") + " (" + root.image_filter_list + " " + root.project_filter_list + ")"]
        selectExisting: true
        onAccepted: {
            root.set_dialog_path(folder)
            root.open_file(fileUrl)
        }
    }

    FileDialog {
        id: openImageDialog
        objectName: "dialog_open_image"
        title: qsTr("Open image for editing")
        nameFilters: [qsTr("Image files") + " (" + root.image_filter_list + ")"]
        selectExisting: true
        onAccepted: {
            root.set_dialog_path(folder)
            root.open_file(fileUrl)
        }
    }

    FileDialog {
        id: openImageLiteDialog
        objectName: "dialog_open_image_lite"
        title: qsTr("Open image for editing (lite mode)")
        nameFilters: [qsTr("Image files") + " (" + root.image_filter_list + ")"]
        selectExisting: true
        onAccepted: {
            root.set_dialog_path(folder)
            root.open_file_lite(fileUrl)
        }
    }

    FileDialog {
        id: openProjectDialog
        objectName: "dialog_open_project"
        title: qsTr("Open existing project file")
        nameFilters: [qsTr("Project files") + " (" + root.project_filter_list + ")"]
        selectExisting: true
        onAccepted: {
            root.set_dialog_path(folder)
            root.open_file(fileUrl)
        }
    }

    ZQmlFileDialog {
        id: saveAsDialog
        objectName: "dialog_save_as"
        property bool close_after: false
        // Whether the last Save As ended with the project saved.
        property bool last_saved: false
        signal saved()
        title: qsTr("Save project file")
        nameFilters: [qsTr("Kelvary Body Files") + " (*.kyw)"]
        selectExisting: false
        onAccepted: root.save_as_chosen("" + fileUrl)
        onRejected: root.save_as_cancelled()
        onSaved: {
            if (root.open_after_save) {
                root.open_after_save = false
                root.open_file_dialog_open()
            }
        }
    }

    MessageDialog {
        id: autosaveDialog
        objectName: "dialog_autosave"
        title: qsTr("Autosave")
        text: qsTr("An autosaved session is available. Do you want to open it?")
        icon: StandardIcon.Question
        standardButtons: StandardButton.Yes | StandardButton.No
        onYes: {
            root._open_after_autosave_question = ""
            mainWindow.hide_home_page()
            session.open_autosaved_project()
        }
        onNo: {
            session.delete_autosave_file()
            var then_open = root._open_after_autosave_question
            root._open_after_autosave_question = ""
            if (then_open !== "")
                mainWindow.open_startup_file()
        }
    }

    MessageDialog {
        id: warpFixerDialog
        objectName: "dialog_warp_fixer"
        title: qsTr("Warp Fixer")
        text: qsTr("Create patches on the left canvas. View your results on the right canvas.")
        icon: StandardIcon.Information
        standardButtons: StandardButton.Ok
        onAccepted: {
            if (root.canvasStates)
                root.canvasStates.state = "BOTH_CANVASES"
            view_manager.set_canvas_visibility('BOTH_CANVASES')
        }
    }

    // "Save first?" with Yes, No and Cancel: before opening, before
    // closing and before quitting.
    component SaveFirstQuestion: MessageDialog {
    }

    MessageDialog {
        id: saveBeforeOpenDialog
        objectName: "dialog_save_before_open"
        title: qsTr("Save first?")
        text: qsTr("Do you want to save your changes?")
        icon: StandardIcon.Question
        standardButtons: StandardButton.Yes | StandardButton.No | StandardButton.Cancel
        onYes: {
            var filename = "" + session.inq_filename()
            if (filename === "" || root._in_tutorial()) {
                root.open_after_save = true
                saveAsDialog.open()
            } else if (root._save_named(filename)) {
                root.open_file_dialog_open()
            }
        }
        onNo: root.open_file_dialog_open()
    }

    MessageDialog {
        id: saveBeforeOpenKnownDialog
        objectName: "dialog_save_before_open_known"
        property string known_file: ""
        title: qsTr("Save first?")
        text: qsTr("Do you want to save your changes?")
        icon: StandardIcon.Question
        standardButtons: StandardButton.Yes | StandardButton.No | StandardButton.Cancel
        onYes: {
            var filename = "" + session.inq_filename()
            if (filename === "" || root._in_tutorial()) {
                // A cancelled or failed Save As keeps the unsaved session.
                saveAsDialog.open()
                if (!saveAsDialog.last_saved)
                    return
            } else if (!root._save_named(filename)) {
                return
            }
            root.open_file(known_file)
        }
        onNo: root.open_file(known_file)
    }

    MessageDialog {
        id: closeDuringMarkupDialog
        objectName: "dialog_close_during_markup"
        title: qsTr("Close session")
        text: qsTr("Do you want to close your session?") + " " + qsTr("You will lose your markup edits.")
        icon: StandardIcon.Question
        standardButtons: StandardButton.Yes | StandardButton.No
        onYes: root._close_session_and_go_home()
    }

    MessageDialog {
        id: saveBeforeCloseDialog
        objectName: "dialog_save_before_close"
        title: qsTr("Save first?")
        text: qsTr("Do you want to save your changes?")
        icon: StandardIcon.Question
        standardButtons: StandardButton.Yes | StandardButton.No | StandardButton.Cancel
        onYes: {
            var filename = "" + session.inq_filename()
            if (filename === "" || root._in_tutorial()) {
                saveAsDialog.close_after = true
                saveAsDialog.open()
            } else if (root._save_named(filename)) {
                root._close_session_and_go_home()
            }
        }
        onNo: root._close_session_and_go_home()
    }

    MessageDialog {
        id: quitPromptDialog
        objectName: "dialog_quit_prompt"
        title: qsTr("Save first?")
        text: qsTr("Do you want to save your changes?")
        icon: StandardIcon.Question
        standardButtons: StandardButton.Yes | StandardButton.No | StandardButton.Cancel
        onYes: {
            var filename = "" + session.inq_filename()
            if (filename === "" || root._in_tutorial()) {
                // A cancelled or failed Save As keeps the window and the work.
                saveAsDialog.open()
                if (!saveAsDialog.last_saved)
                    return
            } else if (root._plugin_mode()) {
                // The picture goes back to the host program first; the
                // window stays when that fails.
                if (!ky_main.savePluginImage())
                    return
            } else if (!root._save_named(filename)) {
                return
            }
            session.close()
            mainWindow.force_close = true
            mainWindow.close()
        }
        onNo: {
            mainWindow.force_close = true
            session.close()
            mainWindow.close()
        }
    }

    // Export: the options window, then the file dialog of the chosen type.
    ZQmlFileDialog {
        id: exportFileDialog
        objectName: "dialog_export"
        property string image_type: "JPEG"
        property string image_extension: "jpg"
        property real jpeg_quality: 90
        property bool tiff_lzw_compressed: true
        title: qsTr("Export image file")
        selectExisting: false
        nameFilters: [export_filter(image_type)]

        function export_filter(type) {
            if (type === "TIFF")
                return qsTr("TIFF Images") + " (*.tiff *.tif)"
            if (type === "PNG")
                return qsTr("PNG Images") + " (*.png)"
            return qsTr("JPEG Images") + " (*.jpg *.jpeg *.jpe)"
        }

        function run() {
            folder = session.inq_session_file_url(image_extension)
            open()
        }

        onAccepted: {
            var url = "" + fileUrl
            root.set_dialog_path(FileUtils.strip_directory(url))
            session.export_image_as(url, jpeg_quality, tiff_lzw_compressed)
        }
    }

    MessageDialog {
        id: tutorialSuggestionDialog
        objectName: "dialog_tutorial_suggestion"
        title: qsTr("Are you sure?")
        icon: StandardIcon.Question
        standardButtons: StandardButton.Yes | StandardButton.No
        onYes: openImageDialog.open()
    }
}
