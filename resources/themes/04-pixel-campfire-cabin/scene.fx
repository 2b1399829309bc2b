    // Campfire Cabin: the pixel-art backdrop kept on its 480 x 270 grid, rain and running drops on the
    // window glass only, the fire's light breathing through the room, flames that shimmer in the firebox
    // and a slow twinkle along the string of lights. Everything is evaluated once per design pixel.

    const vec2 kCabinGrid = vec2(480.0, 270.0);
    // Design-pixel rectangles, y upward (0 = bottom row): window glass, firebox, string lights.
    const vec4 kCabinWindow = vec4(78.0, 124.0, 190.0, 232.0);
    const vec4 kCabinFirebox = vec4(334.0, 84.0, 412.0, 158.0);
    const vec4 kCabinLights = vec4(0.0, 247.0, 480.0, 262.0);
    const vec2 kCabinFire = vec2(0.775, 0.415);

    vec3 cabinPixel(vec2 px) {
        return sampleBg((px + 0.5) / kCabinGrid);
    }

    bool cabinInside(vec2 px, vec4 r) {
        return px.x >= r.x && px.y >= r.y && px.x < r.z && px.y < r.w;
    }

    float cabinLuma(vec3 c) {
        return dot(c, vec3(0.299, 0.587, 0.114));
    }

    // Slow, layered flicker of the fire, 0...1 around 0.5; the same for every pixel of a frame.
    float cabinFlicker(float t) {
        return 0.55 * valueNoise(vec2(t * 2.1, 1.7)) + 0.30 * valueNoise(vec2(t * 5.3, 7.1)) +
               0.15 * valueNoise(vec2(t * 11.0, 3.3));
    }

    // Flames lick sideways and upwards: the firebox samples a neighbouring pixel, more so higher up.
    vec3 cabinFirebox(vec2 px, vec3 c) {
        float h = clamp((px.y - kCabinFirebox.y) / (kCabinFirebox.w - kCabinFirebox.y), 0.0, 1.0);
        float n = valueNoise(vec2(px.y * 0.45, uTime * 5.0 + px.x * 0.08));
        float m = valueNoise(vec2(px.x * 0.30 + 11.0, uTime * 3.6));
        vec2 shift = vec2(floor((n - 0.5) * 3.2 * h + 0.5), -floor(m * 1.9 * h));
        vec3 s = cabinPixel(px + shift);
        bool hot = c.r - c.b > 0.30 || s.r - s.b > 0.30;
        vec3 f = hot ? s : c;
        if (f.r - f.b > 0.30) {
            f *= 0.90 + 0.22 * valueNoise(vec2(px.x * 0.21, px.y * 0.17 - uTime * 4.0));
        }
        return f;
    }

    float cabinGlass(vec3 c) {
        return (c.b > c.r + 0.025 || cabinLuma(c) < 0.06) ? 1.0 : 0.0;
    }

    // Rain behind the glass and drops running down it.
    vec3 cabinWindow(vec2 px, vec3 c, float rain) {
        if (cabinGlass(c) < 0.5 || rain <= 0.01) {
            return c;
        }
        float top = kCabinWindow.w;
        // Falling streaks outside, slanted by the wind.
        float col = px.x + floor((top - px.y) * clamp(uWind, -1.0, 1.0) * 0.35);
        float hc = hash12(vec2(col, 3.7));
        if (hc < 0.30 + 0.45 * rain) {
            float speed = 70.0 + 50.0 * hash12(vec2(col, 9.1));
            float period = 26.0 + 18.0 * hash12(vec2(col, 5.3));
            float m = mod(px.y + uTime * speed + hc * 97.0, period);
            if (m < 3.0) {
                c = mix(c, vec3(0.46, 0.56, 0.74), (0.10 + 0.10 * (1.0 - m / 3.0)) * (0.5 + 0.5 * rain));
            }
        }
        // Drops on the glass: one lane every 7 pixels, each drop sliding down with a stick-slip pace,
        // a 2 x 2 head with a wet trail above it.
        float lane = floor((px.x - kCabinWindow.x) / 7.0);
        float rate = 1.0 / (6.0 + 7.0 * hash12(vec2(lane, 1.3)));
        float s = uTime * rate + hash12(vec2(lane, 8.8));
        float cycle = floor(s);
        float ph = fract(s);
        if (hash12(vec2(lane, cycle + 0.5)) < 0.35 + 0.45 * rain) {
            float dropX = kCabinWindow.x + lane * 7.0 + 1.0 + floor(hash12(vec2(lane, cycle + 4.0)) * 4.0);
            float fall = ph + 0.03 * sin(ph * 25.0);
            float head = floor(top + 2.0 - fall * (top - kCabinWindow.y + 6.0));
            float dy = px.y - head;
            float dx = px.x - dropX;
            bool inLane = dx == 0.0 || dx == 1.0;
            if (inLane && (dy == 0.0 || dy == 1.0)) {
                // Lit from the top left, a little darker at the bottom right.
                float lit = dx == 0.0 ? (dy == 1.0 ? 0.92 : 0.62) : (dy == 1.0 ? 0.62 : 0.40);
                c = mix(cabinPixel(px + vec2(0.0, 3.0)) * 1.2, vec3(0.74, 0.84, 1.0), lit);
            } else if (inLane && dy == -1.0) {
                c *= dx == 0.0 ? 0.55 : 0.70;
            } else if (dx == 0.0 && dy > 1.0 && dy < 16.0) {
                c += vec3(0.09, 0.12, 0.17) * (1.0 - dy / 16.0);
            }
        }
        return c;
    }

    vec3 evalCustomScene(vec2 baseUv, vec2 fxVUv) {
        vec2 px = floor(clamp(baseUv, vec2(0.0), vec2(0.9999)) * kCabinGrid);
        vec3 c = cabinPixel(px);
        float rain = clamp(uRainIntensity, 0.0, 1.0);
        bool window = cabinInside(px, kCabinWindow);
        bool firebox = cabinInside(px, kCabinFirebox);
        if (window) {
            c = cabinWindow(px, c, rain);
        } else if (firebox) {
            c = cabinFirebox(px, c);
        } else if (cabinInside(px, kCabinLights) && cabinLuma(c) > 0.50 && c.r > c.b + 0.10) {
            float tw = sin(px.x * 0.37 + uTime * 1.1) * sin(px.x * 0.13 - uTime * 0.6);
            c *= 0.84 + 0.26 * (0.5 + 0.5 * tw);
        } else if (cabinLuma(c) > 0.78 && c.r > c.b + 0.25) {
            // Candle and lantern flames.
            c *= 0.94 + 0.10 * valueNoise(vec2(uTime * 6.0, px.x * 0.05 + px.y * 0.03));
        }

        // Firelight: the room brightens and warms with the fire, most near the hearth; the glass
        // only catches a little of it.
        vec2 d = ((px + 0.5) / kCabinGrid - kCabinFire) * vec2(kCabinGrid.x / kCabinGrid.y, 1.0);
        float reach = exp(-dot(d, d) * 4.2);
        float flick = cabinFlicker(uTime) - 0.5;
        float weight = reach * (window ? 0.35 : 1.0);
        c *= 1.0 + weight * (0.05 + 0.20 * flick);
        c += vec3(0.060, 0.028, 0.006) * weight * (0.6 + flick) * (1.0 - cabinLuma(c));
        return c;
    }
