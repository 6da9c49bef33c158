// Simulation time and its text forms.
#ifndef CORVEX_SIM_SIMTIME_H
#define CORVEX_SIM_SIMTIME_H

// Simulation time in seconds.
typedef double simtime_t;

// Long form for logs and inspectors; buf null means a static 48-byte buffer.
char *simtimeToStr(simtime_t t, char *buf = nullptr);
// Compact form for one-line descriptions; buf null means a static 52-byte buffer.
char *simtimeToStrShort(simtime_t t, char *buf = nullptr);
// Parses "1h 30m", "2.5ms", "10"...; -1 when the text is empty or holds anything else.
simtime_t strToSimtime(const char *str);
// Parses as much as forms a time and advances str past it.
simtime_t strToSimtime0(const char *&str);

#endif
