.pragma library

// Shuffles the array in place (Fisher-Yates): from the end, each element is
// swapped with one chosen uniformly among those not yet placed. Returns it.
// `random` (uniform in [0, 1)) is Math.random unless given.
function shuffle(a, random) {
    var next = random === undefined ? Math.random : random
    for (var i = a.length - 1; i > 0; --i) {
        var j = Math.min(i, Math.floor(next() * (i + 1)))
        var t = a[i]
        a[i] = a[j]
        a[j] = t
    }
    return a
}
