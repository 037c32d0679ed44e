// texcoords, fragment stage. The grid lines are one pixel wide whatever the zoom, thanks to fwidth;
// where the coordinate does not change at all (the teapot) there is no grid.

void main()
{
    vec2 st = gl_TexCoord[0].st;
    vec2 perPixel = fwidth(st * 10.0);
    vec2 cell = abs(fract(st * 10.0 - 0.5) - 0.5) / max(perPixel, vec2(1e-6));
    float line = 1.0 - clamp(min(cell.x, cell.y), 0.0, 1.0);
    if (perPixel.x + perPixel.y < 1e-4)
        line = 0.0;
    gl_FragColor = vec4(mix(vec3(st, 0.0), vec3(1.0), 0.6 * line), 1.0);
}
