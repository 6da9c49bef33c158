// The functions behind the NED expression operators (logic, bit manipulation,
// minimum/maximum), callable by name like the mathematics library functions.
// Bit operations work on 32-bit unsigned integers.
#ifndef CORVEX_SIM_NEDFUNCTIONS_H
#define CORVEX_SIM_NEDFUNCTIONS_H

double min(double a, double b);
double max(double a, double b);
double bool_and(double a, double b);
double bool_or(double a, double b);
double bool_xor(double a, double b);
double bool_not(double a);
double bin_and(double a, double b);
double bin_or(double a, double b);
double bin_xor(double a, double b);
double bin_compl(double a);
double shift_left(double a, double b);
double shift_right(double a, double b);

#endif
