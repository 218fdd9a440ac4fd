# The benchmark's plots, from the data files summarize.py writes into
# 'dir' (gnuplot -e "dir='out/bench'" tools/bench/plots.gp).
set terminal pngcairo size 1100,760 font "DejaVu Sans,10"
set datafile separator whitespace
set grid
modules = "oscilloscope ribbon color_circle carpet"
titles = "\"Nice Oscilloscope\" \"3D Ribbon\" \"Color Circle\" \"3D Carpet\""

# Frame time distribution: every frame's time (render call to the next
# one, frames back to back) sorted, for each module, in each mode.
do for [mode in "640x480x16 800x600x16 1024x768x32"] {
  set output dir."/bench_frames_".mode.".png"
  set multiplot layout 2,2 title "Frame time distribution, frames back to back, ".mode." (all rounds)"
  do for [m=0:3] {
    set title word(titles, m+1)
    set xlabel "percentile of frames"
    set ylabel "ms per frame"
    set logscale y
    set key top left
    plot dir."/frames_".mode."_".m."_plugin.dat" using 1:2 with lines lw 2 title "plug-in", \
         dir."/frames_".mode."_".m."_reference.dat" using 1:2 with lines lw 2 dt 2 title "reference"
    unset logscale y
  }
  unset multiplot
}

# Start-up phases as stacked bars.
set output dir."/bench_startup.png"
set terminal pngcairo size 900,600 font "DejaVu Sans,10"
set title "Start-up and quit, split into phases (median of the rounds)"
set style data histograms
set style histogram rowstacked
set style fill solid 0.85 border -1
set boxwidth 0.6
set ylabel "ms"
set key outside right top noenhanced
set xtics nomirror noenhanced
set bmargin 5
unset xlabel
plot for [c=2:7] dir."/startup.dat" using c:xtic(1) title columnheader(c)

# Memory after each init/quit cycle.
set output dir."/bench_memory.png"
set terminal pngcairo size 1100,500 font "DejaVu Sans,10"
set style data linespoints
set key inside top left
set multiplot layout 1,2 title "Process memory after each init/quit cycle (cycle 0: library loaded; median of the rounds)"
set title "working set"
set xlabel "cycle"
set ylabel "MB"
plot dir."/memory.dat" using 1:2 title "plug-in" lw 2, "" using 1:3 title "reference" lw 2 dt 2
set title "private bytes"
plot dir."/memory.dat" using 1:4 title "plug-in" lw 2, "" using 1:5 title "reference" lw 2 dt 2
unset multiplot
