#
# The graphical gate window: the chain of gates and connections a gate lies
# on, from its source gate to its destination gate, left to right. Each gate
# is drawn on the side of its module's box (outputs on the right, inputs on
# the left); modules further out in the module tree get taller boxes.
#
# Canvas <w>.c; items: gate <gateref> (the gate's square), module, conn
# <gateref> (a connection, tagged with its source gate), msg, msgname.
#

proc create_graphicalgatewindow {w geom} {
    inspector_createtoplevel $w $geom
    canvas $w.c -background $::modwin(canvasbg) -highlightthickness 0 -borderwidth 0 -width 640 -height 260 \
        -xscrollcommand [list $w.hsb set]
    ttk::scrollbar $w.hsb -orient horizontal -command [list $w.c xview]
    pack $w.hsb -side bottom -fill x
    pack $w.c -side top -fill both -expand 1
    set ::modwin_zoom($w.c) 1.0
    $w.c bind gate <Double-1> [list modwin_conn_dblclick $w.c]
    $w.c bind module <Double-1> [list modwin_submod_dblclick $w.c]
    $w.c bind msg <Double-1> [list modwin_msg_dblclick $w.c]
    bind $w.c <Destroy> [list modwin_forget $w.c]
    cvx_inspectorcommand $w redraw
}

# Gate k of the chain; level: how far out its module is (0 for the first).
proc draw_module_gate {c mod gate modpath gatename k level kind isinspected} {
    global modwin rovuv
    if {$k == 0} {
        array unset ::modwin_connitem $c,*
    }
    set colwidth 170
    set x [expr {110 + $k * $colwidth}]
    set ymid 130
    set half [expr {max(18, 46 + 16 * $level)}]
    set boxw 80
    # an output gate sits on the right of its module, an input on the left
    if {$kind eq "O"} {
        set bx1 [expr {$x - $boxw}]; set bx2 $x
    } else {
        set bx1 $x; set bx2 [expr {$x + $boxw}]
    }
    $c create rectangle $bx1 [expr {$ymid - $half}] $bx2 [expr {$ymid + $half}] -fill $modwin(boxfill) \
        -outline $modwin(boxoutline) -width 1 -tags [list module $mod]
    $c create text [expr {($bx1 + $bx2) / 2.0}] [expr {$ymid - $half - 4}] -text $modpath -anchor s \
        -fill $modwin(namefg) -font RovuvSmall -width [expr {$colwidth - 10}] -tags [list module $mod]
    set fill [expr {$isinspected ? $modwin(markercolor) : "#f8fafc"}]
    $c create rectangle [expr {$x - 5}] [expr {$ymid - 5}] [expr {$x + 5}] [expr {$ymid + 5}] -fill $fill \
        -outline #1f2937 -tags [list gate $gate]
    set anchor [expr {$kind eq "O" ? "ne" : "nw"}]
    set tx [expr {$kind eq "O" ? $x - 8 : $x + 8}]
    $c create text $tx [expr {$ymid + 8}] -text $gatename -anchor $anchor -fill #334155 -font RovuvSmall \
        -tags [list gatename $gate]
    gatewindow_fit $c
}

# The scrolling area around the picture with a margin; the canvas as wide as
# the chain, within reason.
proc gatewindow_fit {c} {
    lassign [$c bbox all] x1 y1 x2 y2
    if {$x1 eq ""} return
    $c configure -scrollregion [list [expr {$x1 - 16}] [expr {$y1 - 16}] [expr {$x2 + 16}] [expr {$y2 + 16}]] \
        -width [expr {min(max($x2 - $x1 + 32, 400), 1100)}]
}

# The connection from srcgate to destgate, labelled with its channel's settings.
proc draw_conn {c srcgate destgate label dispstr} {
    global modwin
    set a [$c coords "gate&&$srcgate"]
    set b [$c coords "gate&&$destgate"]
    if {$a eq "" || $b eq ""} return
    set x1 [expr {[lindex $a 2]}]
    set x2 [expr {[lindex $b 0]}]
    set y [expr {([lindex $a 1] + [lindex $a 3]) / 2.0}]
    modwin_parse $dispstr ds
    set color [modwin_color [expr {[info exists ds(o)] ? [lindex $ds(o) 0] : ""}] $modwin(conncolor)]
    set ::modwin_connitem($c,$srcgate) [$c create line $x1 $y $x2 $y -arrow last -arrowshape {8 10 3.5} \
                                            -fill $color -width 2 -tags [list conn $srcgate]]
    if {[string trim $label] ne ""} {
        $c create text [expr {($x1 + $x2) / 2.0}] [expr {$y - 30}] -text [string trim $label] -anchor s \
            -fill $modwin(textfg) -font RovuvSmall -width 120 -justify center -tags [list connlabel $srcgate]
    }
    gatewindow_fit $c
}
