# A Rovuv plug-in for bench/gui-inspectors.sh. BENCH_CASE says what it does
# once the main window is up and the run of the ini file is set up:
#   none  runs in fast mode to the end and prints "events=<n> wall_s=<s>"
#   ten   the same with ten inspectors open: the network, the future event
#         set, the four nodes, two messages, a node's hop count statistic and
#         a node's output window
#   fill  opens a container inspector on a queue of 100,000 messages and
#         prints "fill_s=<s>" (from the command to the list on the screen),
#         then the same for the list of all levels ("deep_s=<s>")
# and exits. BENCH_LIB is the directory of benchobjects.so.

proc messagebox {title text icon buttons} {
    if {![info exists ::bench_t1]} {set ::bench_t1 [clock microseconds]}
    return ok
}

proc bench_place {w x y} {
    if {$w ne ""} {wm geometry $w 420x300+$x+$y}
}

# The processor time of this process so far, in seconds (user and system).
proc bench_cputime {} {
    set f [open /proc/self/stat]
    set stat [read $f]
    close $f
    # the fields after the command name, which is in parentheses
    set fields [split [string trim [string range $stat [expr {[string last ")" $stat] + 2}] end]]]
    return [expr {([lindex $fields 11] + [lindex $fields 12]) / 100.0}]
}

proc bench_fast {} {
    wm geometry . 900x600+0+0
    if {$::env(BENCH_CASE) eq "ten"} {
        load [file join $::env(BENCH_LIB) benchobjects.so] Benchobjects
        set nodes {}
        foreach n {TVR TVRA TVRK TVRKL} {lappend nodes [cvx_modulebypath tavel01.$n]}
        bench_place [cvx_inspect [cvx_object_systemmodule] 0] 910 0
        bench_place [cvx_inspect [cvx_object_messagequeue] 0] 1340 0
        set x 0
        foreach mod $nodes {
            bench_place [cvx_inspect $mod 0] $x 620
            incr x 430
        }
        bench_place [cvx_inspect [benchobjects_message] 0] 910 310
        bench_place [cvx_inspect [benchobjects_message] 0] 1340 310
        set stat [lindex [cvx_getsubobjectsfilt [lindex $nodes 0] s {} *hopCountStats 1 {}] 0]
        bench_place [cvx_inspect $stat 0] 0 930
        bench_place [cvx_inspect [lindex $nodes 1] 3] 430 930
        puts "inspectors=[llength [lsearch -all -glob [winfo children .] .ptr*]]"
    }
    update
    set c0 [bench_cputime]
    set t0 [clock microseconds]
    cvx_run fast
    if {![info exists ::bench_t1]} {set ::bench_t1 [clock microseconds]}
    regexp {Event #([0-9]+)} [.statusbar.eventlabel cget -text] -> n
    puts "events=$n wall_s=[format %.3f [expr {($::bench_t1 - $t0) / 1e6}]] cpu_s=[format %.2f [expr {[bench_cputime] - $c0}]]"
}

proc bench_fill {} {
    load [file join $::env(BENCH_LIB) benchobjects.so] Benchobjects
    set q [benchobjects_queue 100000]
    update
    foreach {label data} {fill_s "" deep_s deep} {
        set t0 [clock microseconds]
        set w [cvx_inspect $q 1 $data]
        wm geometry $w 700x500+100+100
        update
        set t1 [clock microseconds]
        puts "$label=[format %.3f [expr {($t1 - $t0) / 1e6}]] [$w.label cget -text]"
        inspector_close $w
        update
    }
}

after idle {
    after 300 {
        if {$::env(BENCH_CASE) eq "fill"} {bench_fill} else {bench_fast}
        flush stdout
        cvx_exitcorvex
    }
}
