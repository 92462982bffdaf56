function host = build_plugins_host ()
% BUILD_PLUGINS_HOST  Where build_plugins runs, in one place: host.octave
% (GNU Octave, else MATLAB), host.windows (64-bit Windows), host.machine
% (the processor the plug-ins are built for, as plugin_sources.txt names it:
% x86_64 or aarch64, or the host's own name for any other) and, in MATLAB,
% host.compiler, the C++ compiler that "mex -setup C++" chose ([] when none
% is set up). build_plugins takes these decisions from this function alone,
% so that a test can run its MATLAB branches under a stand-in: a function of
% this name earlier on the path, and a stand-in for mex beside it.
  host.octave = exist ('OCTAVE_VERSION', 'builtin') ~= 0;
  host.windows = ispc ();
  if host.octave
    arch = computer ();          % e.g. x86_64-pc-linux-gnu
  else
    arch = computer ('arch');    % e.g. win64, glnxa64, maca64
  end
  if ~isempty (regexp (arch, '^(x86_64|win64|glnxa64|maci64)', 'once'))
    host.machine = 'x86_64';
  elseif ~isempty (regexp (arch, '^(aarch64|arm64|maca64)', 'once'))
    host.machine = 'aarch64';
  else
    host.machine = arch;
  end
  host.compiler = [];
  if ~host.octave
    host.compiler = mex.getCompilerConfigurations ('C++', 'Selected');
  end
end
