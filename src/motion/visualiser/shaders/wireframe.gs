#version 330 core

// Gives each vertex of a triangle its distances (in viewport pixels) to the
// three edges, so that the fragment stage can draw the edges only.

layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;

in EyeSpaceVertex {
    vec3 position;
    vec3 normal;
} gs_in[];

out WireframeVertex {
    vec3 position;
    vec3 normal;
    noperspective vec3 edgeDistance;
} gs_out;

uniform mat4 viewportMatrix;

vec2 toViewport(vec4 position)
{
    return vec2(viewportMatrix * (position / position.w));
}

void main()
{
    vec2 p0 = toViewport(gl_in[0].gl_Position);
    vec2 p1 = toViewport(gl_in[1].gl_Position);
    vec2 p2 = toViewport(gl_in[2].gl_Position);

    float a = length(p1 - p2);
    float b = length(p2 - p0);
    float c = length(p1 - p0);
    float alpha = acos((b * b + c * c - a * a) / (2.0 * b * c));
    float beta = acos((a * a + c * c - b * b) / (2.0 * a * c));
    float ha = abs(c * sin(beta));
    float hb = abs(c * sin(alpha));
    float hc = abs(b * sin(alpha));

    gs_out.edgeDistance = vec3(ha, 0, 0);
    gs_out.normal = gs_in[0].normal;
    gs_out.position = gs_in[0].position;
    gl_Position = gl_in[0].gl_Position;
    EmitVertex();

    gs_out.edgeDistance = vec3(0, hb, 0);
    gs_out.normal = gs_in[1].normal;
    gs_out.position = gs_in[1].position;
    gl_Position = gl_in[1].gl_Position;
    EmitVertex();

    gs_out.edgeDistance = vec3(0, 0, hc);
    gs_out.normal = gs_in[2].normal;
    gs_out.position = gs_in[2].position;
    gl_Position = gl_in[2].gl_Position;
    EmitVertex();

    EndPrimitive();
}
