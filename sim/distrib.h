// Random variate generators. Every function draws from a local stream number
// (rng), mapped to a global generator through the context module's stream
// map. The order of draws inside each function fixes reproduced sequences.
#ifndef CORVEX_SIM_DISTRIB_H
#define CORVEX_SIM_DISTRIB_H

double uniform(double a, double b, int rng = 0);
double exponential(double mean, int rng = 0);
double normal(double mean, double stddev, int rng = 0);
double truncnormal(double mean, double stddev, int rng = 0);
double gamma_d(double alpha, double theta, int rng = 0);
double beta(double alpha1, double alpha2, int rng = 0);
double erlang_k(unsigned int k, double mean, int rng = 0);
double chi_square(unsigned int k, int rng = 0);
double student_t(unsigned int i, int rng = 0);
double cauchy(double a, double b, int rng = 0);
double triang(double a, double b, double c, int rng = 0);
double weibull(double a, double b, int rng = 0);
double pareto_shifted(double a, double b, double c, int rng = 0);
double lognormal(double m, double s, int rng = 0);
int bernoulli(double p, int rng = 0);
int intuniform(int a, int b, int rng = 0);
int binomial(int n, double p, int rng = 0);
int geometric(double p, int rng = 0);
int negbinomial(int n, double p, int rng = 0);
int poisson(double lambda, int rng = 0);

// Stream-first forms, as expressions call them.
double genk_uniform(double rng, double a, double b);
double genk_intuniform(double rng, double a, double b);
double genk_exponential(double rng, double mean);
double genk_normal(double rng, double mean, double stddev);
double genk_truncnormal(double rng, double mean, double stddev);

#endif
