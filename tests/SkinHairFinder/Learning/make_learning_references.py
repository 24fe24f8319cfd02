#!/usr/bin/env python3
"""Reference values for the learning-layer tests, written next to this script
into data/:

  maxflow_graphs.txt  random graphs (10 to 300 nodes) with terminal capacities
                      of both signs and edge pairs with one negative side, and
                      their minimum cut from networkx.minimum_cut (graphs of up
                      to 12 nodes also checked by enumerating every cut)
  logistic_data.txt   600 rows of three overlapping Gaussian classes (F = 5),
                      row weights, numpy's mean and std (ddof 0) per feature,
                      and scikit-learn's multinomial LogisticRegression
                      (lbfgs, C = 1 / (n 1e-9)) without and with the weights:
                      its mean (weighted) log loss, its parameters against
                      the last class and probabilities; then the same
                      objective with a penalised bias minimised by scipy's
                      BFGS to a gradient of 1e-13, parameters and
                      probabilities (scikit-learn stops on its relative
                      objective change, about 1e-5 from the optimum in the
                      probabilities)

Run with Debian's python3 (python3-numpy, python3-networkx, python3-scipy, python3-sklearn).
"""
import itertools
import os

import networkx as nx
import numpy as np
from scipy.optimize import minimize
from sklearn.linear_model import LogisticRegression

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "data")


def cut_cost(n, term, pairs, side):
    """side[u] True: u on the source side. A source-side node pays its sink
    capacity, a sink-side node its source capacity; an arc u->v is paid when
    u is on the source side and v on the sink side."""
    cost = 0.0
    for u in range(n):
        s, t = term[u]
        cost += t if side[u] else s
    for u, v, cuv, cvu in pairs:
        if side[u] and not side[v]:
            cost += cuv
        if side[v] and not side[u]:
            cost += cvu
    return cost


def networkx_cut(n, term, pairs):
    """Minimum cut of the energy above: terminal capacities made non-negative
    by moving a negative one onto the other terminal (a constant left over),
    a pair's negative side rewritten as a difference of terminal terms."""
    const = 0.0
    src = [0.0] * n
    snk = [0.0] * n

    def add_source(u, c):
        nonlocal const
        if c >= 0:
            src[u] += c
        else:
            snk[u] -= c
            const += c

    def add_sink(u, c):
        nonlocal const
        if c >= 0:
            snk[u] += c
        else:
            src[u] -= c
            const += c

    arcs = {}
    for u in range(n):
        add_source(u, term[u][0])
        add_sink(u, term[u][1])
    for u, v, cuv, cvu in pairs:
        # cuv [u S, v T] + cvu [v S, u T]
        #   = (cuv + cvu) [v S, u T] + cuv [u S] - cuv [v S]
        if cuv < 0:
            add_sink(u, cuv)
            add_sink(v, -cuv)
            cvu, cuv = cvu + cuv, 0.0
        elif cvu < 0:
            add_sink(v, cvu)
            add_sink(u, -cvu)
            cuv, cvu = cuv + cvu, 0.0
        arcs[(u, v)] = arcs.get((u, v), 0.0) + cuv
        arcs[(v, u)] = arcs.get((v, u), 0.0) + cvu
    g = nx.DiGraph()
    g.add_nodes_from(["s", "t"] + list(range(n)))
    for u in range(n):
        if src[u] > 0:
            g.add_edge("s", u, capacity=src[u])
        if snk[u] > 0:
            g.add_edge(u, "t", capacity=snk[u])
    for (u, v), c in arcs.items():
        if c > 0:
            g.add_edge(u, v, capacity=c)
    value, _ = nx.minimum_cut(g, "s", "t")
    return value + const


def make_graphs(rng):
    graphs = []
    for n in [10, 10, 11, 12, 12, 25, 40, 60, 100, 150, 220, 300]:
        term = [(float(rng.uniform(-5, 10)), float(rng.uniform(-5, 10))) for _ in range(n)]
        pairs = []
        for _ in range(3 * n):
            u, v = rng.choice(n, 2, replace=False)
            a = float(rng.uniform(0, 6))
            b = float(rng.uniform(0, 6))
            if rng.uniform() < 0.3:
                a = -float(rng.uniform(0, b))  # one negative side, sum >= 0
            elif rng.uniform() < 0.3:
                b = -float(rng.uniform(0, a))
            pairs.append((int(u), int(v), a, b))
        value = networkx_cut(n, term, pairs)
        if n <= 12:
            brute = min(cut_cost(n, term, pairs, side) for side in itertools.product([False, True], repeat=n))
            assert abs(brute - value) <= 1e-9 * max(1.0, abs(brute)), (brute, value)
        graphs.append((n, term, pairs, value))
    with open(os.path.join(OUT, "maxflow_graphs.txt"), "w") as f:
        f.write("%d\n" % len(graphs))
        for n, term, pairs, value in graphs:
            f.write("%d %d %.17g\n" % (n, len(pairs), value))
            for s, t in term:
                f.write("%.17g %.17g\n" % (s, t))
            for u, v, a, b in pairs:
                f.write("%d %d %.17g %.17g\n" % (u, v, a, b))


def mean_log_loss(p, y, w):
    return float(np.sum(w * -np.log(p[np.arange(len(y)), y])) / len(y))


def last_class_zero(coef, intercept):
    """scikit-learn's K weight vectors as K - 1 vectors against the last
    class, each followed by its bias (the same probabilities)."""
    w = coef - coef[-1]
    b = intercept - intercept[-1]
    return np.hstack([w, b[:, None]])[:-1].ravel()


def probabilities(theta, x, k):
    f = x.shape[1]
    t = theta.reshape(k - 1, f + 1)
    s = np.zeros((x.shape[0], k))
    s[:, :-1] = x @ t[:, :f].T + t[:, f]
    e = np.exp(s - s.max(axis=1, keepdims=True))
    return e / e.sum(axis=1, keepdims=True)


def scipy_fit(x, y, w, k, reg):
    """The objective (1/n) sum w_i (-ln p_t(x_i)) + reg/2 |theta|^2 with
    scipy's BFGS on its analytic gradient, to a gradient of 1e-13."""
    n, f = x.shape
    onehot = np.eye(k)[y]
    xb = np.hstack([x, np.ones((n, 1))])

    def fun(theta):
        p = probabilities(theta, x, k)
        value = np.sum(w * -np.log(p[np.arange(n), y])) / n + 0.5 * reg * theta @ theta
        g = ((w[:, None] * (p - onehot))[:, :-1].T @ xb) / n
        return value, g.ravel() + reg * theta

    r = minimize(fun, np.zeros((f + 1) * (k - 1)), jac=True, method="BFGS", options={"gtol": 1e-13, "maxiter": 10000})
    return r.x


def make_logistic(rng):
    n, f, k = 600, 5, 3
    centres = np.array([[0.0, 0.0, 0.0, 0.0, 0.0], [1.0, 0.5, -0.5, 0.0, 1.0], [-0.5, 1.0, 0.5, -1.0, 0.0]])
    y = np.repeat(np.arange(k), n // k)
    x = centres[y] + rng.normal(0.0, 1.0, size=(n, f)) * np.array([1.0, 2.0, 0.5, 1.5, 1.0]) + \
        np.array([0.5, -0.5, 1.0, 0.0, 0.25])
    w = rng.uniform(0.2, 2.0, size=n)
    c = 1.0 / (n * 1e-9)
    out = []
    for weights in (None, w):
        m = LogisticRegression(C=c, solver="lbfgs", tol=1e-12, max_iter=100000)
        m.fit(x, y, sample_weight=weights)
        p = m.predict_proba(x)
        ww = np.ones(n) if weights is None else weights
        theta = scipy_fit(x, y, ww, k, 1e-9)
        out.append((mean_log_loss(p, y, ww), last_class_zero(m.coef_, m.intercept_), p, theta,
                    probabilities(theta, x, k)))
    with open(os.path.join(OUT, "logistic_data.txt"), "w") as fh:
        fh.write("%d %d %d\n" % (n, f, k))
        for i in range(n):
            fh.write("%d %.17g " % (y[i], w[i]) + " ".join("%.17g" % v for v in x[i]) + "\n")
        fh.write(" ".join("%.17g" % v for v in x.mean(axis=0)) + "\n")
        fh.write(" ".join("%.17g" % v for v in x.std(axis=0, ddof=0)) + "\n")
        for loss, sk_theta, p, theta, q in out:
            fh.write("%.17g\n" % loss)
            fh.write(" ".join("%.17g" % v for v in sk_theta) + "\n")
            for i in range(n):
                fh.write(" ".join("%.17g" % v for v in p[i]) + "\n")
            fh.write(" ".join("%.17g" % v for v in theta) + "\n")
            for i in range(n):
                fh.write(" ".join("%.17g" % v for v in q[i]) + "\n")


def main():
    os.makedirs(OUT, exist_ok=True)
    rng = np.random.default_rng(20270102)
    make_graphs(rng)
    make_logistic(rng)


if __name__ == "__main__":
    main()
