// Prints the table of ring integrals R_n / V_d^(n-1) (d = 1..16, n = 3..16)
// from the Fourier-Bessel integral, in the form of src/mayer/ring_table.cpp.
#include <cstdio>

#include "mayer/ring_integral.hpp"

int main() {
    for (int d = 1; d <= 16; ++d) {
        std::printf("{{");
        for (int n = 3; n <= 16; ++n)
            std::printf("%s%.17g", n > 3 ? ", " : "", quorbel::mayer::ring_ratio_fourier(n, d));
        std::printf("}},\n");
    }
    return 0;
}
