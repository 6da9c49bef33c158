#
# The timeline: the scheduled messages on a logarithmic axis of their time
# from now, redrawn by the application after every refresh of the counters
# (redraw_timeline). Messages due now sit in the column at the left.
#

# At most this many messages are drawn (the earliest ones).
set ::timeline_maxmsgs 120
# While the simulation runs, the timeline is redrawn at most this often (ms):
# drawing it takes longer than many thousands of events.
set ::timeline_interval 200
set ::timeline_lastdraw 0

proc timeline_bindings {c} {
    $c bind msg <Enter> {timeline_hover %W 1}
    $c bind msg <Leave> {timeline_hover %W 0}
    $c bind msg <Button-1> {timeline_click %W}
    $c bind msg <Double-1> {timeline_click %W}
}

# Time text for an axis tick of 10^k seconds.
proc timeline_ticklabel {k} {
    foreach {exp unit} {-12 ps -9 ns -6 us -3 ms} {
        if {$k >= $exp && $k < $exp + 3} {
            return "[expr {int(pow(10, $k - $exp))}]$unit"
        }
    }
    if {$k >= 0 && $k <= 4} {
        return "[expr {int(pow(10, $k))}]s"
    }
    return [format "1e%ds" $k]
}

proc redraw_timeline {} {
    global rovuv
    set c .timeline
    if {![winfo exists $c]} return
    set now [clock milliseconds]
    if {$now - $::timeline_lastdraw < $::timeline_interval && [cvx_getsimulationstate] eq "SIM_RUNNING"} return
    set ::timeline_lastdraw $now
    $c delete all
    set w [winfo width $c]
    set h [winfo height $c]
    if {$w < 100} return

    set nowx 38
    set x0 86
    set x1 [expr {$w - 24}]
    set axisy [expr {$h - 14}]
    set msgy [expr {$axisy - 11}]

    # the "now" column and the axis
    $c create rectangle 0 0 64 $h -fill #f9fafb -outline "" -tags bg
    $c create line 64 0 64 $h -fill $rovuv(border)
    $c create text $nowx [expr {$axisy + 7}] -text "now" -fill $rovuv(muted) -font RovuvSmall
    $c create line $x0 $axisy $x1 $axisy -fill #9ca3af -arrow last -arrowshape {6 7 3}

    if {[catch {cvx_sortfesandgetrange} range]} return
    lassign $range mindt maxdt
    if {$maxdt <= 0} {
        if {[cvx_getsimulationstate] eq "SIM_NONET"} {
            $c create text [expr {($x0 + $x1) / 2}] [expr {$axisy - 12}] -text "no scheduled events" \
                -fill $rovuv(muted) -font RovuvSmall
        }
        set lo -3
        set hi 1
    } else {
        if {$mindt <= 0} {set mindt $maxdt}
        set lo [expr {int(floor(log10($mindt)))}]
        set hi [expr {int(ceil(log10($maxdt)))}]
        if {$hi <= $lo} {set hi [expr {$lo + 1}]}
        # at least three decades, so that the axis reads as one
        while {$hi - $lo < 3} {
            incr lo -1
            if {$hi - $lo < 3} {incr hi}
        }
    }
    set span [expr {double($hi - $lo)}]
    set scale [expr {($x1 - $x0 - 10) / $span}]

    for {set k $lo} {$k <= $hi} {incr k} {
        set x [expr {$x0 + ($k - $lo) * $scale}]
        $c create line $x [expr {$axisy - 3}] $x [expr {$axisy + 3}] -fill #9ca3af
        $c create text $x [expr {$axisy + 7}] -text "+[timeline_ticklabel $k]" -fill $rovuv(muted) -font RovuvSmall
        if {$k < $hi} {
            foreach sub {2 5} {
                set xs [expr {$x + log10($sub) * $scale}]
                $c create line $xs [expr {$axisy - 2}] $xs $axisy -fill #d1d5db
            }
        }
    }

    set lastlabelx -1000
    set nowcount 0
    foreach msg [cvx_fesmsgs $::timeline_maxmsgs] {
        if {[catch {cvx_msgarrtimefromnow $msg} dt]} continue
        if {$dt <= 0} {
            set x [expr {$nowx - 12 + ($nowcount % 4) * 8}]
            incr nowcount
        } else {
            set x [expr {$x0 + (log10($dt) - $lo) * $scale}]
        }
        set name [cvx_getobjectfullname $msg]
        set class [cvx_getobjectclassname $msg]
        set color [timeline_color $class]
        $c create oval [expr {$x - 4}] [expr {$msgy - 4}] [expr {$x + 4}] [expr {$msgy + 4}] \
            -fill $color -outline #374151 -width 1 -tags [list msg $msg]
        # names where there is room for them
        if {$dt > 0 && $x > $lastlabelx + 4 && $name ne ""} {
            set label [expr {[string length $name] > 18 ? "[string range $name 0 16]\u2026" : $name}]
            set id [$c create text [expr {$x + 6}] [expr {$msgy - 8}] -text $label -anchor w -fill $rovuv(text) \
                        -font RovuvSmall -tags label]
            set lastlabelx [lindex [$c bbox $id] 2]
        }
    }
    $c raise msg
}

# A colour per message class, the same every time.
proc timeline_color {class} {
    if {![info exists ::timeline_colors($class)]} {
        set hash [cvx_getstringhashcode $class]
        set hue [expr {($hash * 37) % 256}]
        if {$hue < 0} {incr hue 256}
        set ::timeline_colors($class) [cvx_hsb_to_rgb [format "@%02xa0e0" $hue]]
    }
    return $::timeline_colors($class)
}

proc timeline_msgunder {c} {
    foreach tag [$c gettags current] {
        if {[string match ptr* $tag]} {return $tag}
    }
    return ""
}

proc timeline_hover {c on} {
    set msg [timeline_msgunder $c]
    if {!$on || $msg eq ""} {
        tooltip_hide
        $c configure -cursor ""
        return
    }
    $c configure -cursor hand2
    if {[catch {
        set text "([cvx_getobjectclassname $msg]) [cvx_getobjectfullname $msg]\n"
        append text "arrives in [cvx_msgarrtimefromnow $msg]s\n[cvx_getobjectinfostring $msg]"
    }]} return
    tooltip_hide
    set ::rovuv_tooltip_after [after 250 [list tooltip_show $c $text]]
}

proc timeline_click {c} {
    set msg [timeline_msgunder $c]
    if {$msg ne ""} {
        tooltip_hide
        inspect_object $msg
    }
}
