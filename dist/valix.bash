# bash completion for valix: option names, the words some options take, and audio files,
# folders or any file after the options that name one.
# The audio-file filter below is an extended pattern, as bash-completion itself enables them.
shopt -s extglob

_valix() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  case $prev in
    --mode) COMPREPLY=($(compgen -W "3d 8d" -- "$cur")); return ;;
    --trajet) COMPREPLY=($(compgen -W "sphere cercle huit vertical" -- "$cur")); return ;;
    --format) COMPREPLY=($(compgen -W "wav flac mp3" -- "$cur")); return ;;
    --frequence) COMPREPLY=($(compgen -W "44100 48000 96000" -- "$cur")); return ;;
    --bits) COMPREPLY=($(compgen -W "16 24" -- "$cur")); return ;;
    --debit) COMPREPLY=($(compgen -W "320 256 192 128" -- "$cur")); return ;;
    --sens) COMPREPLY=($(compgen -W "1 -1" -- "$cur")); return ;;
    --accord)
      COMPREPLY=($(compgen -W "432 La= Do= solfeggio=174 solfeggio=285 solfeggio=396 \
        solfeggio=417 solfeggio=528 solfeggio=639 solfeggio=741 solfeggio=852 solfeggio=963" \
        -- "$cur"))
      return ;;
    --sortie) COMPREPLY=($(compgen -d -- "$cur")); return ;;
    --programme)
      # The catalogue's names, one a line, each offered whole (quoted when it holds blanks).
      local IFS=$'\n' name
      COMPREPLY=()
      while read -r name; do
        [[ ${name,,} == "${cur,,}"* ]] && COMPREPLY+=("$(printf '%q' "$name")")
      done < <(valix --programmes 2>/dev/null | sed -n 's/^  \(.*\) · [^·]* Hz · .*$/\1/p')
      return ;;
    -o | --ir-g | --ir-d | --analyse) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --dosage | --retard | --salle | --tour | --distance | --ouverture | --hauteur | --piece | \
      --ecart | --elevation | --contraste | --graves | --dose8 | --la-origine | --ratio | \
      --duree | --graves-db | --aigus-db | --battements | --fond)
      return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "--mode -o --ir-g --ir-d --dosage --retard --salle --tour \
      --distance --ouverture --hauteur --piece --trajet --sens --ecart --elevation --contraste \
      --graves --dose8 --hrtf-off --accord --la-origine --ratio --duree --extrait --graves-db \
      --aigus-db --battements --fond --format --frequence --bits --debit --analyse --json \
      --sortie -r --programme --programme-432 --programme-sans-duree --programme-sans-fond --programmes -h --help --version" -- "$cur"))
    return
  fi
  local IFS=$'\n'
  COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.@(wav|WAV|mp3|MP3|flac|FLAC)' -- "$cur"))
}
complete -o filenames -F _valix valix
