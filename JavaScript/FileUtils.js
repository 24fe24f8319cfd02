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
