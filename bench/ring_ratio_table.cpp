// Makes and checks the table of ring integrals R_n / V_d^(n-1), 2 <= n <= 128,
// 1 <= d <= 128, in MPFR (correctly rounded, so the same digits on every
// machine):
//   - n = 3 from the lens of two balls: with a = (d + 1) / 2,
//     R_3 / V^2 = I_(3/4)(a, 1/2) + 2^d B_(1/4)(a, a) / B(a, 1/2);
//   - d = 1 and d = 3 exactly: the projection of the step onto a line is
//     1{|x| < 1} or (1 - x^2) there, a sum of truncated powers, and its
//     (n-1)-fold convolution is the (n-1)-th power of the Laplace transform,
//     multiplied out as a polynomial in e^(-2s) and 1/s; then
//     R_n / V^(n-1) = ∫_(-1)^1 P_(n-1) in d = 1 and ∫_(-1)^1 P_(n-1) - 2 P_(n-1)(1)
//     in d = 3, over the (n-1)-th power of the kernel's integral;
//   - every other (n, d) from the Fourier-Bessel integral
//     R_n / V^(n-1) = 2 / (2^d Γ(d/2+1) Γ(d/2)) ∫_0^∞ k^(d-1) φ(k)^n dk,
//     φ(k) = Γ(d/2+1) (2/k)^(d/2) J_(d/2)(k), by Gauss-Legendre panels out to
//     where a bound of the integrand's tail falls below 1e-14 of the sum.
// Without arguments it prints src/mayer/integrals/ring_ratio_table.cpp; with
// --check it compares the library's values with its own and with the Fourier
// integral where an exact form exists, and prints the largest differences.
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <thread>
#include <vector>

#include "mayer/integrals/ring_ratios.hpp"

namespace {

constexpr int top = 128;
constexpr mpfr_prec_t working = 256;

// A scoped MPFR number.
struct real {
    mpfr_t v;
    explicit real(mpfr_prec_t p = working) {
        mpfr_init2(v, p);
        mpfr_set_zero(v, 1);
    }
    real(const real& o) {
        mpfr_init2(v, mpfr_get_prec(o.v));
        mpfr_set(v, o.v, MPFR_RNDN);
    }
    real& operator=(const real& o) {
        if (this != &o) mpfr_set(v, o.v, MPFR_RNDN);
        return *this;
    }
    ~real() { mpfr_clear(v); }
    double d() const { return mpfr_get_d(v, MPFR_RNDN); }
};

// B_x(a, b) = x^a Σ_k (1 - b)_k x^k / (k! (a + k)), for 0 < x < 1.
void incomplete_beta(real& out, double x, double a, double b) {
    real term;
    real sum;
    real piece;
    mpfr_set_ui(term.v, 1, MPFR_RNDN);
    for (int k = 0; k < 100000; ++k) {
        mpfr_div_d(piece.v, term.v, a + k, MPFR_RNDN);
        mpfr_add(sum.v, sum.v, piece.v, MPFR_RNDN);
        if (mpfr_zero_p(piece.v) || mpfr_get_exp(piece.v) < mpfr_get_exp(sum.v) - 300) break;
        mpfr_mul_d(term.v, term.v, (k + 1 - b) * x, MPFR_RNDN);  // exact in a double
        mpfr_div_ui(term.v, term.v, static_cast<unsigned long>(k + 1), MPFR_RNDN);
    }
    real xa;
    real power;
    mpfr_set_d(xa.v, x, MPFR_RNDN);  // x and a are exact binary fractions
    mpfr_set_d(power.v, a, MPFR_RNDN);
    mpfr_pow(xa.v, xa.v, power.v, MPFR_RNDN);
    mpfr_mul(out.v, sum.v, xa.v, MPFR_RNDN);
}

void beta(real& out, double a, double b) {
    real ga;
    real gb;
    real gab;
    mpfr_set_d(ga.v, a, MPFR_RNDN);
    mpfr_gamma(ga.v, ga.v, MPFR_RNDN);
    mpfr_set_d(gb.v, b, MPFR_RNDN);
    mpfr_gamma(gb.v, gb.v, MPFR_RNDN);
    mpfr_set_d(gab.v, a + b, MPFR_RNDN);
    mpfr_gamma(gab.v, gab.v, MPFR_RNDN);
    mpfr_mul(out.v, ga.v, gb.v, MPFR_RNDN);
    mpfr_div(out.v, out.v, gab.v, MPFR_RNDN);
}

double triangle(int d) {
    const double a = (d + 1) / 2.0;
    real lens;
    real whole;
    incomplete_beta(lens, 0.75, a, 0.5);
    beta(whole, a, 0.5);
    real cap;
    incomplete_beta(cap, 0.25, a, a);
    mpfr_mul_2si(cap.v, cap.v, d, MPFR_RNDN);
    mpfr_add(lens.v, lens.v, cap.v, MPFR_RNDN);
    mpfr_div(lens.v, lens.v, whole.v, MPFR_RNDN);
    return lens.d();
}

// Exact ring ratios in d = 1 (kernel 1 on (-1, 1)) and d = 3 (1 - x^2). The
// kernel is Σ c (x - shift)_+^j; its transform e^s Σ_(k,j) q[k][j] z^k w^j
// with z = e^(-2s), w = 1/s, and w^(j+1) is x_+^j / j!.
std::vector<double> exact_ratios(int d) {
    constexpr mpfr_prec_t wide = 4096;
    using table = std::vector<std::vector<real>>;
    const auto blank = [](int kz, int jw) {
        return table(static_cast<std::size_t>(kz),
                     std::vector<real>(static_cast<std::size_t>(jw), real(wide)));
    };
    table kernel = blank(2, 4);
    double mass = 2.0;
    if (d == 1) {
        mpfr_set_si(kernel[0][1].v, 1, MPFR_RNDN);   // x_+^0 at -1
        mpfr_set_si(kernel[1][1].v, -1, MPFR_RNDN);  // -x_+^0 at 1
    } else {
        // 2 (x+1)_+ - (x+1)_+^2 + 2 (x-1)_+ + (x-1)_+^2; (x-c)_+^j -> j! w^(j+1).
        mpfr_set_si(kernel[0][2].v, 2, MPFR_RNDN);
        mpfr_set_si(kernel[0][3].v, -2, MPFR_RNDN);
        mpfr_set_si(kernel[1][2].v, 2, MPFR_RNDN);
        mpfr_set_si(kernel[1][3].v, 2, MPFR_RNDN);
        mass = 4.0 / 3.0;
    }
    std::vector<double> out(static_cast<std::size_t>(top + 1), 0.0);
    table power = kernel;  // the (m)-th power, m = 1 first
    real t(wide);
    real acc(wide);
    real edge(wide);
    real x(wide);
    real fact(wide);
    real norm(wide);
    for (int m = 1; m + 1 <= top; ++m) {
        const int n = m + 1;
        // P_m(x) = Σ q[k][j] (x - (2k - m))_+^(j-1) / (j-1)!, and its integral
        // has j in place of j - 1.
        mpfr_set_zero(acc.v, 1);
        mpfr_set_zero(edge.v, 1);
        for (std::size_t k = 0; k < power.size(); ++k) {
            const long shift = 2 * static_cast<long>(k) - m;
            for (std::size_t j = 1; j < power[k].size(); ++j) {
                if (mpfr_zero_p(power[k][j].v)) continue;
                for (const int side : {1, -1}) {
                    const long base = side - shift;
                    if (base <= 0) continue;
                    mpfr_set_si(x.v, base, MPFR_RNDN);
                    mpfr_pow_ui(x.v, x.v, j, MPFR_RNDN);
                    mpfr_fac_ui(fact.v, j, MPFR_RNDN);
                    mpfr_div(x.v, x.v, fact.v, MPFR_RNDN);
                    mpfr_mul(x.v, x.v, power[k][j].v, MPFR_RNDN);
                    if (side == 1)
                        mpfr_add(acc.v, acc.v, x.v, MPFR_RNDN);
                    else
                        mpfr_sub(acc.v, acc.v, x.v, MPFR_RNDN);
                    if (side == 1 && d == 3) {
                        mpfr_set_si(x.v, base, MPFR_RNDN);
                        mpfr_pow_ui(x.v, x.v, j - 1, MPFR_RNDN);
                        mpfr_fac_ui(fact.v, j - 1, MPFR_RNDN);
                        mpfr_div(x.v, x.v, fact.v, MPFR_RNDN);
                        mpfr_mul(x.v, x.v, power[k][j].v, MPFR_RNDN);
                        mpfr_add(edge.v, edge.v, x.v, MPFR_RNDN);
                    }
                }
            }
        }
        mpfr_mul_2si(edge.v, edge.v, 1, MPFR_RNDN);
        mpfr_sub(acc.v, acc.v, edge.v, MPFR_RNDN);
        mpfr_set_d(norm.v, mass, MPFR_RNDN);
        if (d == 3) {
            mpfr_set_ui(norm.v, 4, MPFR_RNDN);
            mpfr_div_ui(norm.v, norm.v, 3, MPFR_RNDN);
        }
        mpfr_pow_ui(norm.v, norm.v, static_cast<unsigned long>(m), MPFR_RNDN);
        mpfr_div(acc.v, acc.v, norm.v, MPFR_RNDN);
        out[static_cast<std::size_t>(n)] = acc.d();
        // The next power.
        table next =
            blank(static_cast<int>(power.size()) + 1, static_cast<int>(power[0].size()) + 3);
        for (std::size_t a = 0; a < power.size(); ++a)
            for (std::size_t b = 0; b < power[a].size(); ++b) {
                if (mpfr_zero_p(power[a][b].v)) continue;
                for (std::size_t c = 0; c < 2; ++c)
                    for (std::size_t e = 0; e < 4; ++e) {
                        if (mpfr_zero_p(kernel[c][e].v)) continue;
                        mpfr_mul(t.v, power[a][b].v, kernel[c][e].v, MPFR_RNDN);
                        mpfr_add(next[a + c][b + e].v, next[a + c][b + e].v, t.v, MPFR_RNDN);
                    }
            }
        power.swap(next);
    }
    return out;
}

// Gauss-Legendre nodes and weights on (-1, 1) in MPFR, by Newton's method.
void nodes(int m, std::vector<real>& x, std::vector<real>& w) {
    x.assign(static_cast<std::size_t>(m), real());
    w.assign(static_cast<std::size_t>(m), real());
    real z;
    real p0;
    real p1;
    real p2;
    real dp;
    real t;
    for (int i = 0; i < m; ++i) {
        mpfr_set_d(z.v, std::cos(std::numbers::pi * (i + 0.75) / (m + 0.5)), MPFR_RNDN);
        for (int it = 0; it < 12; ++it) {
            mpfr_set_ui(p0.v, 1, MPFR_RNDN);
            mpfr_set(p1.v, z.v, MPFR_RNDN);
            for (int k = 2; k <= m; ++k) {
                mpfr_mul(p2.v, z.v, p1.v, MPFR_RNDN);
                mpfr_mul_ui(p2.v, p2.v, static_cast<unsigned long>(2 * k - 1), MPFR_RNDN);
                mpfr_mul_ui(t.v, p0.v, static_cast<unsigned long>(k - 1), MPFR_RNDN);
                mpfr_sub(p2.v, p2.v, t.v, MPFR_RNDN);
                mpfr_div_ui(p2.v, p2.v, static_cast<unsigned long>(k), MPFR_RNDN);
                mpfr_set(p0.v, p1.v, MPFR_RNDN);
                mpfr_set(p1.v, p2.v, MPFR_RNDN);
            }
            // dp = m (z p1 - p0) / (z^2 - 1)
            mpfr_mul(dp.v, z.v, p1.v, MPFR_RNDN);
            mpfr_sub(dp.v, dp.v, p0.v, MPFR_RNDN);
            mpfr_mul_ui(dp.v, dp.v, static_cast<unsigned long>(m), MPFR_RNDN);
            mpfr_sqr(t.v, z.v, MPFR_RNDN);
            mpfr_sub_ui(t.v, t.v, 1, MPFR_RNDN);
            mpfr_div(dp.v, dp.v, t.v, MPFR_RNDN);
            mpfr_div(t.v, p1.v, dp.v, MPFR_RNDN);
            mpfr_sub(z.v, z.v, t.v, MPFR_RNDN);
        }
        x[static_cast<std::size_t>(i)] = z;
        // w = 2 / ((1 - z^2) dp^2)
        mpfr_sqr(t.v, z.v, MPFR_RNDN);
        mpfr_ui_sub(t.v, 1, t.v, MPFR_RNDN);
        mpfr_mul(t.v, t.v, dp.v, MPFR_RNDN);
        mpfr_mul(t.v, t.v, dp.v, MPFR_RNDN);
        mpfr_ui_div(w[static_cast<std::size_t>(i)].v, 2, t.v, MPFR_RNDN);
    }
}

// φ(k) for ν = d/2: the series Σ_j (-k^2/4)^j / (j! (ν+1)_j) in the precision
// its largest term needs while k is small against the order's turning point;
// beyond, J_ν from MPFR (integer ν) or the upward recurrence of the
// spherical Bessel functions (half-integer ν), stable for k > ν.
void phi(real& out, const real& k, int d) {
    const double kd = k.d();
    const double nu = d / 2.0;
    if (kd < 2.0 * nu + 30.0) {
        const mpfr_prec_t p = working + static_cast<mpfr_prec_t>(1.5 * kd) + 64;
        real term(p);
        real sum(p);
        real q(p);
        mpfr_sqr(q.v, k.v, MPFR_RNDN);
        mpfr_div_2ui(q.v, q.v, 2, MPFR_RNDN);
        mpfr_neg(q.v, q.v, MPFR_RNDN);
        mpfr_set_ui(term.v, 1, MPFR_RNDN);
        mpfr_set_ui(sum.v, 1, MPFR_RNDN);
        for (int j = 1; j < 100000; ++j) {
            mpfr_mul(term.v, term.v, q.v, MPFR_RNDN);
            mpfr_div_d(term.v, term.v, j * (nu + j), MPFR_RNDN);
            mpfr_add(sum.v, sum.v, term.v, MPFR_RNDN);
            if (j > kd && mpfr_get_exp(term.v) < mpfr_get_exp(sum.v) - working - 20) break;
        }
        mpfr_set(out.v, sum.v, MPFR_RNDN);
        return;
    }
    real j;
    if (d % 2 == 0) {
        mpfr_jn(j.v, d / 2, k.v, MPFR_RNDN);
    } else {
        // j_0 = sin k / k, j_1 = sin k / k^2 - cos k / k, j_(l+1) = (2l+1)/k j_l - j_(l-1).
        real s;
        real c;
        real j0;
        real j1;
        real t;
        mpfr_sin_cos(s.v, c.v, k.v, MPFR_RNDN);
        mpfr_div(j0.v, s.v, k.v, MPFR_RNDN);
        mpfr_div(j1.v, j0.v, k.v, MPFR_RNDN);
        mpfr_div(t.v, c.v, k.v, MPFR_RNDN);
        mpfr_sub(j1.v, j1.v, t.v, MPFR_RNDN);
        const int l = (d - 1) / 2;
        if (l == 0) mpfr_set(j1.v, j0.v, MPFR_RNDN);
        for (int i = 1; i < l; ++i) {
            mpfr_mul_ui(t.v, j1.v, static_cast<unsigned long>(2 * i + 1), MPFR_RNDN);
            mpfr_div(t.v, t.v, k.v, MPFR_RNDN);
            mpfr_sub(t.v, t.v, j0.v, MPFR_RNDN);
            mpfr_set(j0.v, j1.v, MPFR_RNDN);
            mpfr_set(j1.v, t.v, MPFR_RNDN);
        }
        // J_(l+1/2)(k) = sqrt(2k/π) j_l(k)
        mpfr_const_pi(t.v, MPFR_RNDN);
        mpfr_mul_2ui(s.v, k.v, 1, MPFR_RNDN);
        mpfr_div(s.v, s.v, t.v, MPFR_RNDN);
        mpfr_sqrt(s.v, s.v, MPFR_RNDN);
        mpfr_mul(j.v, j1.v, s.v, MPFR_RNDN);
    }
    // Γ(ν+1) (2/k)^ν J_ν(k)
    real g;
    real t;
    mpfr_set_d(g.v, nu + 1.0, MPFR_RNDN);
    mpfr_gamma(g.v, g.v, MPFR_RNDN);
    mpfr_ui_div(t.v, 2, k.v, MPFR_RNDN);
    mpfr_set_d(out.v, nu, MPFR_RNDN);
    mpfr_pow(t.v, t.v, out.v, MPFR_RNDN);
    mpfr_mul(out.v, g.v, t.v, MPFR_RNDN);
    mpfr_mul(out.v, out.v, j.v, MPFR_RNDN);
}

// A bound of ∫_K^∞ k^(d-1) |φ|^n for n = 4, past the turning point:
// |J_ν(k)| <= (2 / (π sqrt(k^2 - ν^2)))^(1/2) there.
double tail_bound(int d, double k) {
    const double nu = d / 2.0;
    const double envelope = std::exp(std::lgamma(nu + 1.0) + nu * std::log(2.0 / k)) *
                            std::sqrt(2.0 / (std::numbers::pi * std::sqrt(k * k - nu * nu)));
    const double e = 4.0 * (d + 1) / 2.0 - (d - 1);  // the integrand falls as k^-e
    return std::pow(k, d) * std::pow(envelope, 4) / (e - 1.0);
}

// The Fourier-Bessel ratios of one dimension for n = 3..top.
std::vector<double> fourier_ratios(int d) {
    std::vector<real> x;
    std::vector<real> w;
    nodes(20, x, w);
    std::vector<real> sums(static_cast<std::size_t>(top + 1), real());
    const double nu = d / 2.0;
    const double sigma = std::sqrt((d + 2.0) / top);
    const double fine = sigma / 2.0;
    const double fine_until = 10.0 * sigma * std::sqrt(d + 1.0);
    real k;
    real f;
    real fp;
    real weight;
    real t;
    real kd;
    double a = 0.0;
    for (;;) {
        const double h = a < fine_until ? fine : std::numbers::pi / 4.0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            // k = a + h (x + 1) / 2
            mpfr_add_ui(k.v, x[i].v, 1, MPFR_RNDN);
            mpfr_mul_d(k.v, k.v, h / 2.0, MPFR_RNDN);
            mpfr_add_d(k.v, k.v, a, MPFR_RNDN);
            phi(f, k, d);
            mpfr_pow_ui(kd.v, k.v, static_cast<unsigned long>(d - 1), MPFR_RNDN);
            mpfr_mul(weight.v, w[i].v, kd.v, MPFR_RNDN);
            mpfr_mul_d(weight.v, weight.v, h / 2.0, MPFR_RNDN);
            mpfr_sqr(fp.v, f.v, MPFR_RNDN);
            for (int n = 3; n <= top; ++n) {
                mpfr_mul(fp.v, fp.v, f.v, MPFR_RNDN);
                mpfr_mul(t.v, fp.v, weight.v, MPFR_RNDN);
                mpfr_add(sums[static_cast<std::size_t>(n)].v, sums[static_cast<std::size_t>(n)].v,
                         t.v, MPFR_RNDN);
            }
        }
        a += h;
        if (a > 2.0 * nu + 30.0 && a > fine_until &&
            tail_bound(d, a) < 1e-14 * std::fabs(sums[4].d()))
            break;
    }
    // 2 / (2^d Γ(d/2+1) Γ(d/2))
    real lead;
    real g;
    mpfr_set_d(g.v, nu + 1.0, MPFR_RNDN);
    mpfr_gamma(g.v, g.v, MPFR_RNDN);
    mpfr_set_d(lead.v, nu, MPFR_RNDN);
    mpfr_gamma(lead.v, lead.v, MPFR_RNDN);
    mpfr_mul(lead.v, lead.v, g.v, MPFR_RNDN);
    mpfr_mul_2si(lead.v, lead.v, d - 1, MPFR_RNDN);
    std::vector<double> out(static_cast<std::size_t>(top + 1), 0.0);
    for (int n = 3; n <= top; ++n) {
        mpfr_div(t.v, sums[static_cast<std::size_t>(n)].v, lead.v, MPFR_RNDN);
        out[static_cast<std::size_t>(n)] = t.d();
    }
    return out;
}

struct row {
    std::vector<double> value;    // the table's, n = 0..top
    std::vector<double> fourier;  // the integral's, for the check
};

row make_row(int d) {
    row r;
    r.fourier = fourier_ratios(d);
    r.value = d == 1 || d == 3 ? exact_ratios(d) : r.fourier;
    r.value[2] = 1.0;
    r.value[3] = triangle(d);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const bool check = argc > 1 && std::strcmp(argv[1], "--check") == 0;
    std::vector<row> rows(static_cast<std::size_t>(top + 1));
    const int workers = 4;
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (int t = 0; t < workers; ++t)
        threads.emplace_back([t, &rows] {
            for (int d = 1 + t; d <= top; d += workers)
                rows[static_cast<std::size_t>(d)] = make_row(d);
        });
    for (auto& t : threads)
        t.join();
    if (!check) {
        std::printf("{{\n");
        for (int d = 1; d <= top; ++d) {
            std::printf("    {{");
            for (int n = 2; n <= top; ++n)
                std::printf("%s%.17g", n > 2 ? ", " : "",
                            rows[static_cast<std::size_t>(d)].value[static_cast<std::size_t>(n)]);
            std::printf("}},\n");
        }
        std::printf("}}\n");
        return 0;
    }
    // The library against the table's digits: the same bits beyond order or
    // dimension 16, today's pinned values within 1e-11 below (at most
    // 1.4e-12, at d = 2, n = 3); the Fourier integral against the exact forms
    // (n = 3 everywhere, d = 1 and 3 for n >= 5).
    double pinned = 0.0;
    double beyond = 0.0;
    double triangle_gap = 0.0;
    double exact_gap = 0.0;
    int worst_d = 0;
    int worst_n = 0;
    for (int d = 1; d <= top; ++d) {
        const row& r = rows[static_cast<std::size_t>(d)];
        for (int n = 2; n <= top; ++n) {
            const double v = r.value[static_cast<std::size_t>(n)];
            const double gap = std::fabs(quorbel::mayer::ring_integral_ratio(n, d) / v - 1.0);
            if (d > 16 || n > 16) {
                beyond = std::max(beyond, gap);
            } else if (gap > pinned) {
                pinned = gap;
                worst_d = d;
                worst_n = n;
            }
        }
        if (d >= 2)
            triangle_gap = std::max(triangle_gap, std::fabs(r.fourier[3] / r.value[3] - 1.0));
        if (d == 1 || d == 3)
            for (int n = 5; n <= top; ++n)
                exact_gap = std::max(exact_gap, std::fabs(r.fourier[static_cast<std::size_t>(n)] /
                                                              r.value[static_cast<std::size_t>(n)] -
                                                          1.0));
    }
    std::printf("library against MPFR beyond order or dimension 16: %.3g relative at most\n",
                beyond);
    std::printf("pinned values to 16 against MPFR: %.3g relative at most (d=%d n=%d)\n", pinned,
                worst_d, worst_n);
    std::printf("Fourier against the exact R_3, d >= 2: %.3g\n", triangle_gap);
    std::printf("Fourier against the exact d = 1, 3, n >= 5: %.3g\n", exact_gap);
    return beyond == 0.0 && pinned <= 1e-11 ? 0 : 1;
}
