# The benchmark's plots, from the data files summarize.py writes into
# 'dir' (gnuplot -e "dir='out/bench'" tools/bench/plots.gp).
set terminal pngcairo size 1100,600 font "DejaVu Sans,10"
set datafile separator whitespace
set grid

# Every pair's throughput ratio, plug-in/reference and the control
# (reference/reference), for the twelve figures.
set output dir."/bench_pairs.png"
set bmargin 4
set title "Throughput: ratio of each pair of blocks (plug-in/reference left, control right)"
set ylabel "ratio of ms per frame"
set xtics ("osc\n640x480x16" 0, "ribbon\n640x480x16" 1, "circle\n640x480x16" 2, "carpet\n640x480x16" 3, \
           "osc\n800x600x16" 4, "ribbon\n800x600x16" 5, "circle\n800x600x16" 6, "carpet\n800x600x16" 7, \
           "osc\n1024x768x32" 8, "ribbon\n1024x768x32" 9, "circle\n1024x768x32" 10, "carpet\n1024x768x32" 11)
set xrange [-0.5:11.5]
set key top left
plot dir."/pairs.dat" using 1:(strcol(3) eq "plugin" ? $2 : 1/0) with points pt 7 ps 0.6 title "plug-in / reference", \
     dir."/pairs.dat" using 1:(strcol(3) eq "control" ? $2 : 1/0) with points pt 6 ps 0.6 title "control: reference / reference", \
     1.05 with lines dt 2 lc rgb "red" title "goal 1.05", 1.0 with lines lc rgb "gray" notitle
unset xtics
set xtics
set autoscale x

# Start-up phases as stacked bars.
set output dir."/bench_startup.png"
set terminal pngcairo size 900,600 font "DejaVu Sans,10"
set title "Start-up and quit, split into phases (medians of the pairs)"
set style data histograms
set style histogram rowstacked
set style fill solid 0.85 border -1
set boxwidth 0.6
set ylabel "ms"
set key outside right top noenhanced
set xtics nomirror noenhanced
set bmargin 5
unset xlabel
plot for [c=2:6] dir."/startup.dat" using c:xtic(1) title columnheader(c)

# Heap bytes in use after each init/quit cycle.
set output dir."/bench_memory.png"
set terminal pngcairo size 900,500 font "DejaVu Sans,10"
set style data linespoints
set key inside top left
set bmargin 4
set title "Heap in use after each init/quit cycle (cycle 0: library loaded; median of the rounds)"
set xlabel "cycle"
set ylabel "KB"
plot for [c=2:4] dir."/memory.dat" using 1:c title columnheader(c) lw 2
