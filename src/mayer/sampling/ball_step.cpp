// The radius as the largest of d uniforms, the direction from sphere_direction.
#include "mayer/sampling/ball_step.hpp"

#include "mayer/sampling/sphere_direction.hpp"

namespace quorbel::mayer {

void ball_step(sample_stream& r, int d, double* x) {
    sphere_direction(r, d, x);
    double radius = 0.0;
    for (int k = 0; k < d; ++k) {
        const double u = r.uniform();
        if (u > radius) radius = u;
    }
    for (int c = 0; c < d; ++c)
        x[c] *= radius;
}

}  // namespace quorbel::mayer
