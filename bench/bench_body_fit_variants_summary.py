#!/usr/bin/env python3
"""Sums up bench_body_fit_variants' joint lines per variant and per set of
photographs (choosing, tuned, held out): the marked joints judged, how many
lie within the picture checks' bars (0.09 of the height, 0.12 for wrists and
ankles), how many the variant leaves out, cut-off joints put inside the
picture, the mean and the worst error as a share of the height.

  KY_VARIANTS_DETAIL=1 ./bench_body_fit_variants 2> detail.txt
  bench_body_fit_variants_summary.py detail.txt

A marked person no variant finds gives no lines (the bench's missed counter
counts his joints).
"""
import collections
import json
import os
import sys

VARIANTS = ["base", "heavy", "heavy_low", "mirror", "thunder_vote", "thunder_fill", "thunder_chain", "thunder_votes"]


def sets():
    marks = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "BodySculpting", "Estimation",
                         "data", "pose_pictures", "marks.json")
    with open(marks) as f:
        pictures = json.load(f)["pictures"]
    out = collections.OrderedDict((("choosing", set()), ("tuned", set()), ("held_out", set())))
    for p in pictures:
        if not p.get("persons"):
            continue
        kind = "held_out" if p.get("held_out") else ("choosing" if p.get("choosing") else "tuned")
        out[kind].add(p["file"])
    return out


def bar(joint):
    return 0.12 if ("wrist" in joint or "ankle" in joint) else 0.09


def main():
    rows = collections.defaultdict(list)
    inside = collections.Counter()
    with open(sys.argv[1]) as f:
        for line in f:
            w = line.split()
            if w and w[0] == "J":
                rows[(w[2], w[1])].append((w[3], w[4], float(w[5])))
            elif w and w[0] == "I":
                inside[(w[2], w[1])] += 1
    for name, files in sets().items():
        print("==", name)
        for var in VARIANTS:
            n = within = missed = cut_inside = 0
            errors, worst = [], (0.0, "")
            for (v, file), joints in rows.items():
                if v != var or file not in files:
                    continue
                cut_inside += inside[(v, file)]
                for person, joint, e in joints:
                    n += 1
                    if e < 0:
                        missed += 1
                        continue
                    errors.append(e)
                    within += e <= bar(joint)
                    if e > worst[0]:
                        worst = (e, "%s:%s:%s" % (file, person, joint))
            if n:
                print("%-13s joints %3d within %3d missed %2d cut-inside %d mean %.4f worst %.3f %s"
                      % (var, n, within, missed, cut_inside, sum(errors) / max(1, len(errors)), worst[0], worst[1]))


if __name__ == "__main__":
    main()
