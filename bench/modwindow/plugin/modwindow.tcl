# A Rovuv plug-in for bench/gui-modwindow.sh. With BENCH_MW=window it times
# the graphical window of the set-up network: opening it (layout and first
# drawing, until the screen is painted), a relayout, a step and a refresh
# (animation off: the time of the drawing, not of the movement). With
# BENCH_MW=animation it runs the network in normal mode for BENCH_MW_SECONDS
# and times the animation's frames and hops. Prints one line of key=value
# figures and exits.

proc bench_ms {script {reps 1}} {
    set t0 [clock microseconds]
    for {set i 0} {$i < $reps} {incr i} {
        uplevel #0 $script
        update idletasks
    }
    expr {([clock microseconds] - $t0) / 1000.0 / $reps}
}

proc bench_window {} {
    set sys [cvx_object_systemmodule]
    # the start-up opened the window: close it, time it afresh
    catch {cvx_deleteinspector .$sys-2}
    update
    set open [bench_ms {set ::w [cvx_inspect [cvx_object_systemmodule] 2]}]
    set relayout [bench_ms {cvx_inspectorcommand $::w relayout}]
    cvx_setsimoption animation_enabled 0
    cvx_setsimoption print_banners 0
    set step [bench_ms cvx_onestep 20]
    set refresh [bench_ms cvx_updateinspectors 20]
    set n [cvx_inspectorcommand $::w submodulecount]
    set items [llength [$::w.c find all]]
    set msgs [llength [$::w.c find withtag msg]]
    puts [format "submodules=%d canvas_items=%d messages_drawn=%d open_ms=%.0f relayout_ms=%.0f step_ms=%.1f refresh_ms=%.1f" \
              $n $items $msgs $open $relayout $step $refresh]
}

proc bench_animation {} {
    set ::frames {}
    set ::hops {}
    rename anim_wait_ms bench_real_anim_wait_ms
    proc anim_wait_ms {ms} {
        lappend ::frames [clock microseconds]
        bench_real_anim_wait_ms $ms
    }
    rename graphmodwin_animate_on_conn bench_real_animate_on_conn
    proc graphmodwin_animate_on_conn {w gate msg mode} {
        set t0 [clock microseconds]
        set coords [modwin_conn_coords $w.c $gate]
        bench_real_animate_on_conn $w $gate $msg $mode
        if {$mode ne "end" && $coords ne ""} {
            lassign $coords x1 y1 x2 y2
            set planned [expr {1000.0 * hypot($x2 - $x1, $y2 - $y1) / [anim_pixels_per_sec]}]
            lappend ::hops [list [expr {([clock microseconds] - $t0) / 1000.0}] $planned]
        }
    }
    after [expr {int($::env(BENCH_MW_SECONDS) * 1000)}] cvx_stopsimulation
    set t0 [clock microseconds]
    cvx_run normal
    set wall [expr {([clock microseconds] - $t0) / 1e6}]
    # frame gaps within one movement (a gap over 200 ms is an event between movements)
    set gaps {}
    foreach a [lrange $::frames 0 end-1] b [lrange $::frames 1 end] {
        set g [expr {($b - $a) / 1000.0}]
        if {$g < 200} {lappend gaps $g}
    }
    set gaps [lsort -real $gaps]
    set n [llength $gaps]
    set mean [expr {$n ? [tcl::mathop::+ {*}$gaps] / $n : 0}]
    set p95 [lindex $gaps [expr {int($n * 0.95)}]]
    set max [lindex $gaps end]
    set ratios {}
    foreach h $::hops {
        lassign $h took planned
        if {$planned > 0} {lappend ratios [expr {$took / $planned}]}
    }
    set hr [expr {[llength $ratios] ? [tcl::mathop::+ {*}$ratios] / [llength $ratios] : 0}]
    regexp {Event #([0-9]+)} [.statusbar.eventlabel cget -text] -> events
    puts [format "wall_s=%.1f events=%d hops=%d frames=%d fps=%.0f frame_ms_mean=%.1f frame_ms_p95=%.1f frame_ms_max=%.1f hop_time_over_planned=%.2f" \
              $wall $events [llength $::hops] [llength $::frames] [expr {$mean > 0 ? 1000.0 / $mean : 0}] \
              $mean $p95 $max $hr]
}

proc messagebox {title text icon buttons} {return ok}
proc tk_messageBox {args} {return yes}

after idle {
    after 300 {
        if {[catch {bench_$::env(BENCH_MW)} err]} {puts "error: $err\n$::errorInfo"}
        flush stdout
        cvx_exitcorvex
    }
}
