# A Rovuv plug-in for bench/gui-express.sh: once the main window is up and the
# run of the ini file is set up, runs it in express mode to its end, prints
# "events=<n> wall_s=<s>" and exits. The time is that of the running alone,
# as Vudodu reports it: from the run command to the message that ends the run
# (the modules' finish() comes after).

# nobody is there to close the message box; it marks the end of the run
proc messagebox {title text icon buttons} {
    if {![info exists ::bench_t1]} {set ::bench_t1 [clock microseconds]}
    puts "messagebox: $text"
    return ok
}

after idle {
    after 200 {
        set t0 [clock microseconds]
        cvx_run express
        if {![info exists ::bench_t1]} {set ::bench_t1 [clock microseconds]}
        regexp {Event #([0-9]+)} [.statusbar.eventlabel cget -text] -> n
        puts "events=$n wall_s=[format %.3f [expr {($::bench_t1 - $t0) / 1e6}]]"
        flush stdout
        cvx_exitcorvex
    }
}
