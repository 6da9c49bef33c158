#
# Animation in the graphical module windows: messages moving along
# connections and straight between modules (sendDirect), deliveries, and
# method calls between modules. The application calls these procedures in
# the order of the message's way, with the window name; each returns when
# its movement is over, so the simulation waits for the picture.
#
# Movements are paced by the clock: a message takes the time its way's
# length asks at the "animation_speed" option's pace, however many frames the
# machine manages meanwhile. Tk events are handled between frames (the
# window repaints, the stop button works), and a stop request ends the
# movement at once.
#

# Pixels per second at the given animation speed (0 slow ... 3 fast).
proc anim_pixels_per_sec {} {
    set speed [cvx_getsimoption animation_speed]
    expr {60.0 * pow(4.8, $speed)}
}

# Waits until the next frame is due, handling events meanwhile.
proc anim_wait_ms {ms} {
    set ::anim_tick 0
    set id [after [expr {max(1, int($ms))}] {set ::anim_tick 1}]
    vwait ::anim_tick
}

# Moves the items tagged tag from (x1,y1) to (x2,y2).
proc anim_move {c tag x1 y1 x2 y2 {maxms 4000}} {
    set len [expr {hypot($x2 - $x1, $y2 - $y1)}]
    set duration [expr {min($maxms, 1000.0 * $len / [anim_pixels_per_sec])}]
    set start [clock milliseconds]
    set cx $x1
    set cy $y1
    while {1} {
        if {![winfo exists $c]} return
        set elapsed [expr {[clock milliseconds] - $start}]
        set f [expr {$duration <= 0 ? 1.0 : min(1.0, $elapsed / $duration)}]
        set nx [expr {$x1 + ($x2 - $x1) * $f}]
        set ny [expr {$y1 + ($y2 - $y1) * $f}]
        $c move $tag [expr {$nx - $cx}] [expr {$ny - $cy}]
        set cx $nx
        set cy $ny
        if {$f >= 1.0 || [cvx_simulationisstopping]} break
        # about 60 frames a second, and never a busy loop
        anim_wait_ms 16
    }
}

# A message drawn for a movement; its items carry one tag of their own.
proc anim_message {c msg x y} {
    set tag "anim[incr ::anim_seq]"
    modwin_draw_message $c $msg $x $y [list $tag animmsg]
    $c raise $tag
    return $tag
}

# The centre of a module's picture in a window, or "".
proc anim_centre {c mod} {
    if {![info exists ::modwin_rect($c,$mod)]} {return ""}
    lassign $::modwin_rect($c,$mod) x1 y1 x2 y2
    list [expr {($x1 + $x2) / 2.0}] [expr {($y1 + $y2) / 2.0}]
}

# The point on the top edge of the enclosing frame above a module.
proc anim_frame_top {c parent mod} {
    set centre [anim_centre $c $mod]
    if {$centre eq "" || ![info exists ::modwin_rect($c,$parent)]} {return ""}
    list [lindex $centre 0] [lindex $::modwin_rect($c,$parent) 1]
}

#---- along connections

# mode: "thru" (the message goes on beyond this connection), "beg" (this is
# its last connection) or "end" (it arrives: from the connection's end into
# the module).
proc graphmodwin_animate_on_conn {w gate msg mode} {
    set c $w.c
    if {![winfo exists $c]} return
    set coords [modwin_conn_coords $c $gate]
    if {$coords eq ""} return
    lassign $coords x1 y1 x2 y2
    if {$mode eq "end"} {
        # the waiting picture of the message goes; it moves into the module
        $c delete "($msg)&&(msg||msgname)"
        set centre [anim_centre $c [modwin_conn_dest $c $gate]]
        if {$centre eq ""} return
        set tag [anim_message $c $msg $x2 $y2]
        anim_move $c $tag $x2 $y2 {*}$centre 250
        $c delete $tag
        return
    }
    set tag [anim_message $c $msg $x1 $y1]
    anim_move $c $tag $x1 $y1 $x2 $y2
    $c delete $tag
}

#---- sendDirect

proc anim_senddirect_arrow {c x1 y1 x2 y2} {
    if {![cvx_getsimoption senddirect_arrows]} return
    $c create line $x1 $y1 $x2 $y2 -arrow last -arrowshape {8 10 3.5} -fill #2563eb -width 2 -dash {6 4} \
        -tags senddirect
}

proc anim_senddirect_move {c msg from to} {
    if {$from eq "" || $to eq ""} return
    anim_senddirect_arrow $c {*}$from {*}$to
    set tag [anim_message $c $msg {*}$from]
    anim_move $c $tag {*}$from {*}$to
    $c delete $tag
}

proc graphmodwin_animate_senddirect_horiz {w frommod tomod msg mode} {
    set c $w.c
    if {![winfo exists $c]} return
    anim_senddirect_move $c $msg [anim_centre $c $frommod] [anim_centre $c $tomod]
}

proc graphmodwin_animate_senddirect_ascent {w parentmod frommod msg mode} {
    set c $w.c
    if {![winfo exists $c]} return
    anim_senddirect_move $c $msg [anim_centre $c $frommod] [anim_frame_top $c $parentmod $frommod]
}

proc graphmodwin_animate_senddirect_descent {w parentmod tomod msg mode} {
    set c $w.c
    if {![winfo exists $c]} return
    anim_senddirect_move $c $msg [anim_frame_top $c $parentmod $tomod] [anim_centre $c $tomod]
}

# A message sent straight to a module arrives: from the top of the module into it.
proc graphmodwin_animate_senddirect_delivery {w mod msg} {
    set c $w.c
    if {![winfo exists $c] || ![info exists ::modwin_rect($c,$mod)]} return
    $c delete "($msg)&&(msg||msgname)"
    lassign $::modwin_rect($c,$mod) x1 y1 x2 y2
    set x [expr {($x1 + $x2) / 2.0}]
    set tag [anim_message $c $msg $x $y1]
    anim_move $c $tag $x $y1 $x [expr {($y1 + $y2) / 2.0}] 250
    $c delete $tag
}

proc graphmodwin_animate_senddirect_cleanup {w} {
    catch {$w.c delete senddirect}
}

#---- method calls

proc anim_methodcall_arrow {c from to text} {
    if {$from eq "" || $to eq ""} return
    lassign $from x1 y1
    lassign $to x2 y2
    $c create line $x1 $y1 $x2 $y2 -arrow last -arrowshape {9 11 4} -fill #dc2626 -width 2 -dash {6 3} \
        -tags methodcall
    set t [$c create text [expr {($x1 + $x2) / 2.0}] [expr {($y1 + $y2) / 2.0}] -text $text -fill #991b1b \
               -font RovuvSmall -tags methodcall]
    set bb [$c bbox $t]
    if {$bb ne ""} {
        lassign $bb bx1 by1 bx2 by2
        set back [$c create rectangle [expr {$bx1 - 3}] [expr {$by1 - 1}] [expr {$bx2 + 3}] [expr {$by2 + 1}] \
                      -fill #fef2f2 -outline #fca5a5 -tags methodcall]
        $c raise $t $back
    }
}

# From the border of one module's picture to the border of the other's.
proc anim_border_points {c from to} {
    set w [modwin_window $c]
    if {![info exists ::modwin_rect($c,$from)] || ![info exists ::modwin_rect($c,$to)]} {return ""}
    set coords [cvx_inspectorcommand $w arrowcoords {*}$::modwin_rect($c,$from) {*}$::modwin_rect($c,$to) \
                    0 1 0 1 m - - - -]
    list [lrange $coords 0 1] [lrange $coords 2 3]
}

proc graphmodwin_animate_methodcall_horiz {w frommod tomod text} {
    set c $w.c
    if {![winfo exists $c]} return
    set points [anim_border_points $c $frommod $tomod]
    if {$points eq ""} return
    anim_methodcall_arrow $c {*}$points $text
    update idletasks
}

proc graphmodwin_animate_methodcall_ascent {w parentmod frommod text} {
    set c $w.c
    if {![winfo exists $c]} return
    anim_methodcall_arrow $c [anim_centre $c $frommod] [anim_frame_top $c $parentmod $frommod] $text
    update idletasks
}

proc graphmodwin_animate_methodcall_descent {w parentmod tomod text} {
    set c $w.c
    if {![winfo exists $c]} return
    anim_methodcall_arrow $c [anim_frame_top $c $parentmod $tomod] [anim_centre $c $tomod] $text
    update idletasks
}

# The arrows stay for "methodcalls_delay" milliseconds.
proc graphmodwin_animate_methodcall_wait {} {
    set start [clock milliseconds]
    set delay [cvx_getsimoption methodcalls_delay]
    while {[clock milliseconds] - $start < $delay && ![cvx_simulationisstopping]} {
        anim_wait_ms [expr {min(30, $delay - ([clock milliseconds] - $start))}]
    }
}

proc graphmodwin_animate_methodcall_cleanup {w} {
    catch {$w.c delete methodcall}
}
