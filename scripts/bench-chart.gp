# The benchmark table as a picture: one bar per row that has a ratio (how many times better ours is
# than its peer or limit), on a log scale, green where the row's target is met, red where it is
# missed, blue where the row has none; a black tick marks the target and the dashed line parity.
# scripts/run-bench calls it with: gnuplot -e "data='RATIOS.tsv'; out='CHART.png'; rows=N" bench-chart.gp
# RATIOS.tsv is what quill_bench writes to $QUILL_BENCH_RATIOS: section, figure, ratio, target,
# met|missed|none, and the peer or limit's name.

set terminal pngcairo size 1500, (rows * 19 + 160) font "DejaVu Sans,9" noenhanced
set output out
set datafile separator "\t"

set title "quill_bench: ours beside each peer or limit, as how many times better ours is" font ",12"
set logscale x 10
set xrange [0.01:3e6]
set xtics nomirror ("0.01x" 0.01, "0.1x" 0.1, "1x" 1, "10x" 10, "100x" 100, "1000x" 1000, \
                    "10^4x" 1e4, "10^5x" 1e5, "10^6x" 1e6)
set yrange [rows - 0.5:-0.5]
set ytics nomirror font ",8"
set grid xtics lc rgb "#dddddd"
set key off
set lmargin 112
set rmargin 4
set arrow from 1, graph 0 to 1, graph 1 nohead dt 2 lc rgb "#555555"
set label "green: target met    red: target missed    blue: no target    black tick: the target    dashed: parity" \
    at screen 0.01, screen 0.015 font ",8"

colour(status) = status eq "met" ? 0x2e8b57 : status eq "missed" ? 0xcc3333 : 0x4682b4
cut(text, n) = strlen(text) > n ? text[1:n - 3] . "..." : text
label(section, figure, peer) = section . ": " . cut(figure, 78) . "  vs " . cut(peer, 42)
ratio(v) = v >= 1000 ? sprintf("%.0fx", v) : sprintf("%.3gx", v)

plot data using (sqrt(0.01 * $3)):0:(0.01):($3):($0 - 0.36):($0 + 0.36):(colour(strcol(5))): \
              ytic(label(strcol(1), strcol(2), strcol(6))) with boxxyerror fs solid 0.85 noborder lc rgb variable, \
     data using ($4 > 0 ? $4 : NaN):0:(0):(0.45) with vectors nohead lw 2.5 lc rgb "black", \
     data using ($4 > 0 ? $4 : NaN):0:(0):(-0.45) with vectors nohead lw 2.5 lc rgb "black", \
     data using ($3 * 1.25):0:(ratio($3)) with labels left font ",8"
