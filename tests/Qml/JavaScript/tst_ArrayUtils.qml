import QtQuick 2.15
import QtTest 1.15
import "../../../JavaScript/ArrayUtils.js" as ArrayUtils

TestCase {
    name: "ArrayUtils"

    function test_shuffle_keeps_the_elements() {
        var a = [5, 3, 9, 1, 7, 3, 8]
        var copy = a.slice()
        var r = ArrayUtils.shuffle(a)
        verify(r === a, "shuffles in place")
        compare(a.length, copy.length)
        compare(a.slice().sort().join(","), copy.sort().join(","))
        compare(ArrayUtils.shuffle([]).length, 0)
        compare(ArrayUtils.shuffle([4])[0], 4)
    }

    // Fisher-Yates is uniform: with the generator driven through every
    // combination of choices (4 × 3 × 2 for four elements) each of the 24
    // orders comes out exactly once.
    function test_every_order_once() {
        var seen = {}
        for (var c = 0; c < 24; ++c) {
                // Choices for i = 3, 2, 1: j uniform in 0..i.
                var choices = [c % 4, Math.floor(c / 4) % 3, Math.floor(c / 12) % 2]
                var k = 0
                var random = function() {
                    var i = 3 - k
                    var j = choices[k++]
                    return (j + 0.5) / (i + 1)
                }
                var order = ArrayUtils.shuffle(["a", "b", "c", "d"], random).join("")
                compare(k, 3)
                verify(!seen.hasOwnProperty(order), "order " + order + " twice")
                seen[order] = true
        }
        compare(Object.keys(seen).length, 24)
    }

    // Walking from the end: with every choice the first index, the last
    // element goes first and the others follow in turn.
    function test_walks_from_the_end() {
        compare(ArrayUtils.shuffle([0, 1, 2, 3], function() { return 0 }).join(","), "1,2,3,0")
        compare(ArrayUtils.shuffle([0, 1, 2, 3], function() { return 0.999999 }).join(","), "0,1,2,3")
    }
}
