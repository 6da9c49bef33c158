/*
 * Turns simulation time into text and text back into time. Both formatters pick a unit by running
 * through ascending limits, so each branch relies on the earlier ones having failed. strToSimtime
 * lets strToSimtime0 advance the pointer and then checks whether the whole text was used up.
 * Without a caller's buffer, each formatter reuses its own static one, so its next such call
 * overwrites the earlier result.
 */
#include "sim/simtime.h"

#include <cmath>
#include <cstdio>
#include <cstring>

char *simtimeToStr(simtime_t t, char *buf)
{
    static char staticbuf[48];
    if (!buf)
        buf = staticbuf;
    // The same bound applies to a caller's buffer, which must therefore hold 48 bytes.
    const size_t n = sizeof(staticbuf);
    // Zero is handled before the bias is added, or it would print as 1e-16.
    if (t == 0.0) {
        snprintf(buf, n, "0.0000000  ( 0.00s)");
        return buf;
    }
    // the small bias keeps values such as 3.17 from printing as 3.16
    double a = t + 1e-16;
    if (a < 1e-9)
        snprintf(buf, n, "%8.8e ( <1ns)", a);
    else if (a < 1e-6)
        snprintf(buf, n, "%8.8e (%3dns)", a, (int)(a * 1e9));
    else if (a < 0.001)
        snprintf(buf, n, "%8.8e (%3dus)", a, (int)(a * 1e6));
    else if (a < 1.0)
        snprintf(buf, n, "%.10f (%3dms)", a, (int)(a * 1000));
    else if (a < 60.0) {
        // Hundredths of a second: 5.0625 gives c = 506, printed as 5.06s.
        int c = (int)(a * 100);
        snprintf(buf, n, "%8.8g  (%2d.%2.2ds)", a, c / 100, c % 100);
    }
    else if (a < 3600.0)
        snprintf(buf, n, "%8.8g (%2dm %2ds)", a, (int)a / 60, (int)a % 60);
    else if (a < 86400.0)
        snprintf(buf, n, "%8.8g (%2dh %2dm)", a, (int)a / 3600, ((int)a % 3600) / 60);
    else if (a < 8640000.0)
        snprintf(buf, n, "%8.8g (%2dd %2dh)", a, (int)(a / 86400), ((int)a % 86400) / 3600);
    else
        snprintf(buf, n, "%8.8e (%2gd)", a, floor(a / 86400));
    return buf;
}

// From an hour up, two whole units are shown: 93600 s gives "1d 2h". From 10000 days on the text
// falls back to seconds.
char *simtimeToStrShort(simtime_t t, char *buf)
{
    static char staticbuf[52];
    if (!buf)
        buf = staticbuf;
    const size_t n = sizeof(staticbuf);
    if (t == 0.0) {
        snprintf(buf, n, "0s");
        return buf;
    }
    double a = t + 1e-16;
    if (a < 1e-9)
        snprintf(buf, n, "%.5gs", a);
    else if (a < 1e-6)
        snprintf(buf, n, "%.5gns", a * 1e9);
    else if (a < 0.001)
        snprintf(buf, n, "%.5gus", a * 1e6);
    else if (a < 1.0)
        snprintf(buf, n, "%.5gms", a * 1000);
    else if (a < 3600.0)
        snprintf(buf, n, "%.5gs", a);
    else if (a < 86400.0)
        snprintf(buf, n, "%dh %dm", (int)a / 3600, ((int)a % 3600) / 60);
    else if (a < 864000000.0)
        snprintf(buf, n, "%dd %dh", (int)(a / 86400), (int)((long long)a % 86400) / 3600);
    else
        snprintf(buf, n, "%.5gs", a);
    return buf;
}

static inline bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Sums pairs of number and unit: "1h 30m" is 3600 + 1800 = 5400. A number without a unit counts as
// seconds and ends the parse.
simtime_t strToSimtime0(const char *&str)
{
    double sum = 0;
    if (!str || !*str)
        return 0;
    while (*str) {
        while (isBlank(*str))
            str++;
        double num;
        int len = 0;
        // "nan" reads as a number but is no time: it stops the parse like any other text
        if (sscanf(str, "%lf%n", &num, &len) < 1 || len == 0 || std::isnan(num))
            return sum;
        str += len;
        while (isBlank(*str))
            str++;
        double unit;
        // Two-letter units are tested first, or "5ms" would be taken as 5 minutes with an s left
        // over.
        if (str[0] == 'n' && str[1] == 's')
            unit = 1e-9, str += 2;
        else if (str[0] == 'u' && str[1] == 's')
            unit = 1e-6, str += 2;
        else if (str[0] == 'm' && str[1] == 's')
            unit = 1e-3, str += 2;
        else if (str[0] == 's')
            unit = 1, str++;
        else if (str[0] == 'm')
            unit = 60, str++;
        else if (str[0] == 'h')
            unit = 3600, str++;
        else if (str[0] == 'd')
            unit = 86400, str++;
        else {
            sum += num;
            break;
        }
        sum += num * unit;
    }
    return sum;
}

simtime_t strToSimtime(const char *str)
{
    if (!str)
        return -1;
    while (isBlank(*str))
        str++;
    // strToSimtime0 would return 0 for blank text, so it is turned away here.
    if (!*str)
        return -1;
    simtime_t t = strToSimtime0(str);
    // infinities of both signs add up to no number at all
    return *str || std::isnan(t) ? -1 : t;
}
