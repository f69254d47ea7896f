// The orthographic projection of every mesh pass, the volume pass's own rule: x and y
// along the camera's right and up (their lengths are the half view sizes) less the pan,
// depth the distance along forward times the depth scale. Included after the block `u`
// that holds inc_meshCamera.glsl's rows.
vec3 meshViewPosition(vec3 world)
{
    vec3 rel = world - u.cameraPos.xyz;
    float x = dot(rel, u.cameraRight.xyz) / dot(u.cameraRight.xyz, u.cameraRight.xyz) - u.panX;
    float y = dot(rel, u.cameraUp.xyz) / dot(u.cameraUp.xyz, u.cameraUp.xyz) - u.panY;
    float depth = dot(rel, normalize(u.cameraForward.xyz)) * u.depthScale;
    return vec3(x, y, depth);
}

// The clip-space position of a world point, depth 0...1 mapped to -1...1.
vec4 meshClipPosition(vec3 world)
{
    vec3 view = meshViewPosition(world);
    return vec4(view.xy, view.z * 2.0 - 1.0, 1.0);
}
