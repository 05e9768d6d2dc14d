#version 330 core

// The edges of each face in the line colour, about line.width pixels wide
// with a soft rim. Fragments away from every edge (weight 0) are discarded:
// the pass blends nothing, so writing them would paint the face black.

in WireframeVertex {
    vec3 position;
    vec3 normal;
    noperspective vec3 edgeDistance;
} fs_in;

out vec4 fragColor;

uniform struct LineInfo {
    float width;
    vec3 color;
    float transparency;
} line;

void main()
{
    float d = min(fs_in.edgeDistance.x, min(fs_in.edgeDistance.y, fs_in.edgeDistance.z));
    float weight;
    if (d < line.width - 1.0) {
        weight = 1.0;
    } else if (d > line.width + 1.0) {
        weight = 0.0;
    } else {
        float x = d - (line.width - 1.0);
        weight = exp2(-2.0 * x * x);
    }
    if (weight <= 0.0)
        discard;
    fragColor = mix(vec4(0.0), vec4(line.color, line.transparency), weight);
}
