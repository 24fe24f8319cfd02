.pragma library

function _last_separator(path) {
    var s = "" + path
    return Math.max(s.lastIndexOf("/"), s.lastIndexOf("\\"))
}

// The text after the last slash or backslash.
function strip_file_name(path) {
    var s = "" + path
    return s.substring(_last_separator(s) + 1)
}

// The folder of the path with its trailing separator; empty for a bare name.
function strip_directory(path) {
    var s = "" + path
    return s.substring(0, _last_separator(s) + 1)
}

// The text after the last full stop; empty when there is none.
function inq_extension(name) {
    var s = "" + name
    var dot = s.lastIndexOf(".")
    return dot < 0 ? "" : s.substring(dot + 1)
}

// The name without its last four characters (a full stop and a
// three-letter extension).
function strip_extension(name) {
    var s = "" + name
    return s.substring(0, Math.max(0, s.length - 4))
}

// The address of the file of that name in the folder: the folder is a file
// URL ("file:///...") or a local path, with or without its trailing slash.
// Empty when either is empty.
function file_url_in_folder(folder, name) {
    var f = "" + folder
    var n = "" + name
    if (f === "" || n === "")
        return ""
    if (f.indexOf("file:") !== 0)
        f = "file://" + (f.charAt(0) === "/" ? "" : "/") + f
    while (f.length > 0 && f.charAt(f.length - 1) === "/")
        f = f.substring(0, f.length - 1)
    while (n.charAt(0) === "/")
        n = n.substring(1)
    return f + "/" + n
}
